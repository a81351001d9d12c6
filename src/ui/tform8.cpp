/*
 * Builds the small about window, whose two labels are filled from build information and whose
 * button closes it.
 */
#include "ui/tform8.h"

#include <string>

#include "platform/buildinfo.h"
#include "ui/smallwindow.h"

namespace ui {

TForm8::TForm8(TApplication& app) : TForm(app, "Form8") {
    Caption.set("О программе");
    MakeSmallWindow(*this, 320, 120, [this] { Close(); });
    RuntimeTextComponents = {"LabelVersion", "LabelCopyright"};

    LabelVersion.SetBounds(16, 16, 288, 20);
    LabelVersion.Caption.set(std::string(platform::buildinfo::kProductName) + " " + platform::buildinfo::kFileVersion);
    LabelCopyright.SetBounds(16, 42, 288, 20);
    LabelCopyright.Caption.set(std::string("© 2026 ") + platform::buildinfo::kCompanyName);
    ButtonClose.SetBounds(216, 80, 88, 28);
    ButtonClose.OnClick = [this] { Close(); };
}

}  // namespace ui
