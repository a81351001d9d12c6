// Labels and the fields the user types into: lines, search boxes, memos and
// hot keys.
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "kit/controls.h"
#include "qt/binders/binders.h"
#include "qt/keys.h"
#include "qt/qtext.h"
#include "qt/watch.h"
#include "qt/widgets.h"

namespace orvelin::qt::binders {

using namespace ui;

namespace {

QLineEdit* lineEdit(TEdit& m, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    watch(m.Text, e, [e](const std::string& t) {
        // Compared first so that text the user has just typed, coming back from the model, does
        // not reset the field and its cursor.
        if (e->text() != toQ(t)) e->setText(toQ(t));
    });
    watch(m.TextHint, e, [e](const std::string& t) { e->setPlaceholderText(toQ(t)); });
    watch(m.ReadOnly, e, [e](const bool& on) { e->setReadOnly(on); });
    // textEdited fires only for the user's edits, not for setText, so model updates do not write
    // back.
    QObject::connect(e, &QLineEdit::textEdited, e, [&m](const QString& t) { m.Text.set(fromQ(t)); });
    return e;
}

}  // namespace

QWidget* label(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TLabel&>(c);
    auto* l = new ElidedLabel(parent);
    watch(m.Caption, l, [l](const std::string& s) { l->setFullText(toQ(s)); });
    watch(m.Alignment, l, [l](const TAlignment& a) { l->setAlignment(toQt(a)); });
    watch(m.EllipsisInMiddle, l, [l](const bool& on) { l->setElideMiddle(on); });
    watch(m.WordWrap, l, [l](const bool& on) { l->setWordWrap(on); });
    // A zero minimum width and the ignored horizontal policy let layouts squeeze the label below
    // its text's width; ElidedLabel shortens what it shows.
    l->setMinimumWidth(0);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

QWidget* edit(BinderContext&, TControl& c, QWidget* parent) { return lineEdit(static_cast<TEdit&>(c), parent); }

QWidget* searchBox(BinderContext&, TControl& c, QWidget* parent) {
    auto& s = static_cast<TSearchBox&>(c);
    QLineEdit* e = lineEdit(s, parent);
    e->setClearButtonEnabled(true);
    // Enter runs the search and leaves Text as it is.
    QObject::connect(e, &QLineEdit::returnPressed, e, [&s] { s.OnInvokeSearch(); });
    // The clear button changes the text without textEdited.
    QObject::connect(e, &QLineEdit::textChanged, e, [&s](const QString& t) {
        // Only the emptied text is taken here; other changes already reach Text through textEdited
        // in lineEdit.
        if (t.isEmpty()) s.Text.set("");
    });
    return e;
}

QWidget* memo(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TMemo&>(c);
    auto* e = new QPlainTextEdit(parent);
    watch(m.Text, e, [e](const std::string& t) {
        if (e->toPlainText() != toQ(t)) e->setPlainText(toQ(t));
    });
    watch(m.ReadOnly, e, [e](const bool& on) { e->setReadOnly(on); });
    // textChanged also fires for text set by the model; set then reports no change, so OnChange
    // runs only for edits that change Text.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, &m] {
        if (m.Text.set(fromQ(e->toPlainText()))) m.OnChange();
    });
    return e;
}

QWidget* hotKey(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<THotKey&>(c);
    auto* e = new QKeySequenceEdit(parent);
    // An empty field is empty: the edit's own prompt, which it puts back
    // with every new sequence, is not in the window's language.
    auto noPrompt = [e] {
        if (auto* line = e->findChild<QLineEdit*>()) line->setPlaceholderText({});
    };
    watch(m.HotKey, e, [e, noPrompt](const TShortCut& s) {
        // Signals stay quiet while the model's sequence is put in.
        QSignalBlocker block(e);
        e->setKeySequence(toSequence(s));
        noPrompt();
    });
    QObject::connect(e, &QKeySequenceEdit::editingFinished, e, [e, &m, noPrompt] {
        // OnChange only when the finished sequence differs from the model's; the prompt is cleared
        // again because the edit puts it back.
        if (m.HotKey.set(fromSequence(e->keySequence()))) m.OnChange();
        noPrompt();
    });
    return e;
}

}  // namespace orvelin::qt::binders
