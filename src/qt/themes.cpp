/*
 * Turns the model's style name into a Qt look: a name picks one of four fixed colour sets, the set
 * becomes a QPalette, and the palette is laid over the Fusion style for the whole application.
 * bindStyle applies the current name once and then again on every change of StyleName. After each
 * change the speed buttons are told to redraw their pictures, since these are drawn in the
 * palette's colours. An unknown name changes nothing.
 */
#include "qt/themes.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "kit/controls.h"

namespace orvelin::qt {

namespace {

// One colour per palette role group; text also serves window text and tooltips, highlight also
// serves links, and disabled serves placeholders and greyed-out text.
struct Colours {
    QRgb window, text, base, alternate, button, buttonText, highlight, highlightedText, tooltip, disabled;
};

// Light and dark follow the desktop's usual greys; Sky is a pale blue with
// blue selection, Luna the beige and blue of the classic desktop theme.
const Colours* coloursOf(const std::string& name) {
    static const Colours light{0xF3F3F3, 0x1B1B1B, 0xFFFFFF, 0xF7F7F7, 0xFBFBFB,
                               0x1B1B1B, 0x0067C0, 0xFFFFFF, 0xFFFFE1, 0x9A9A9A};
    static const Colours dark{0x202020, 0xF0F0F0, 0x2B2B2B, 0x323232, 0x2D2D2D,
                              0xF0F0F0, 0x4CC2FF, 0x000000, 0x2B2B2B, 0x7A7A7A};
    static const Colours sky{0xDCEBF8, 0x0F2A44, 0xF7FBFF, 0xE8F2FB, 0xC9DEF2,
                             0x0F2A44, 0x3D8EDB, 0xFFFFFF, 0xF7FBFF, 0x8AA4BC};
    static const Colours luna{0xECE9D8, 0x000000, 0xFFFFFF, 0xF5F4EA, 0xE3E0CF,
                              0x000000, 0x316AC5, 0xFFFFFF, 0xFFFFE1, 0xACA899};
    // The sets are function-local statics, so the returned pointer stays valid for the program's
    // life; any other name gives nullptr.
    if (name == "Light") return &light;
    if (name == "Dark") return &dark;
    if (name == "Sky") return &sky;
    if (name == "Luna") return &luna;
    return nullptr;
}

// Roles not set here keep the defaults of a freshly built QPalette.
QPalette paletteOf(const Colours& c) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(c.window));
    p.setColor(QPalette::WindowText, QColor(c.text));
    p.setColor(QPalette::Base, QColor(c.base));
    p.setColor(QPalette::AlternateBase, QColor(c.alternate));
    p.setColor(QPalette::Text, QColor(c.text));
    p.setColor(QPalette::Button, QColor(c.button));
    p.setColor(QPalette::ButtonText, QColor(c.buttonText));
    p.setColor(QPalette::Highlight, QColor(c.highlight));
    p.setColor(QPalette::HighlightedText, QColor(c.highlightedText));
    p.setColor(QPalette::ToolTipBase, QColor(c.tooltip));
    p.setColor(QPalette::ToolTipText, QColor(c.text));
    p.setColor(QPalette::PlaceholderText, QColor(c.disabled));
    p.setColor(QPalette::Link, QColor(c.highlight));
    // Only the Disabled group gets the grey ink, so enabled and inactive text keep the text
    // colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(c.disabled));
    return p;
}

void apply(ui::TApplication& app, const std::string& name) {
    const Colours* colours = coloursOf(name);
    if (!colours) return;  // an unknown look leaves the current one
    // If Fusion cannot be created the current style stays, but the palette below is still applied;
    // QApplication takes ownership of the style it is given.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(paletteOf(*colours));
    // The buttons' pictures are drawn in the palette's ink: draw them again.
    for (ui::TForm* form : app.Forms())
        for (ui::TComponent* c : form->Components())
            if (auto* b = dynamic_cast<ui::TSpeedButton*>(c)) b->ImageIndex.notify();
}

}  // namespace

// The observer holds app by reference, so app must outlive StyleName's observers.
void bindStyle(ui::TApplication& app) {
    apply(app, app.StyleName());
    app.StyleName.observe([&app](const std::string& name) { apply(app, name); });
}

}  // namespace orvelin::qt
