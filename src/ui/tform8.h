// The about window: the product, its version and the copyright line, modal.
#pragma once

#include "kit/controls.h"
#include "kit/form.h"

namespace ui {

class TForm8 : public TForm {
public:
    explicit TForm8(TApplication& app);

    // Filled from the build, not from a language file.
    TLabel LabelVersion{this, "LabelVersion"};
    TLabel LabelCopyright{this, "LabelCopyright"};
    TButton ButtonClose{this, "ButtonClose", "Закрыть"};
};

}  // namespace ui
