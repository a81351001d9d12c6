/*
 * Carries Qt events to the model objects. ControlFilter watches one control's widget for size,
 * mouse and focus events. FormWidget hands a form's window events to its TForm. ShortCutFilter
 * sees key presses across the application and routes those inside its window to the form's
 * shortcut handlers. ControlFilter always returns false, so widgets still get their events;
 * ShortCutFilter swallows a key only when a shortcut took it. Sizes and window geometry flow into
 * the model's properties, user actions into its On... calls.
 */
#include "qt/eventfilters.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "qt/keys.h"
#include "qt/qtext.h"

namespace orvelin::qt {

using namespace ui;

namespace {

// Any button but right or middle, extra buttons included, counts as the left button.
TMouseButton fromQt(Qt::MouseButton b) {
    if (b == Qt::RightButton) return TMouseButton::mbRight;
    if (b == Qt::MiddleButton) return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

}  // namespace

ControlFilter::ControlFilter(TControl& control, QWidget* widget, bool clickOnRelease)
    : QObject(widget), control_(control), clickable_(clickOnRelease) {
    widget->installEventFilter(this);
}

bool ControlFilter::eventFilter(QObject* watched, QEvent* e) {
    auto* w = static_cast<QWidget*>(watched);
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        // A Resize of a hidden widget is skipped, so the model keeps the size last seen on screen.
        if (w->isVisible()) {
            control_.Width.set(w->width());
            control_.Height.set(w->height());
        }
        break;
    case QEvent::MouseButtonPress: {
        if (control_.Kind() == TControlKind::TrackBar) break;  // the track bar widget forwards its own
        auto* me = static_cast<QMouseEvent*>(e);
        QPoint p = me->position().toPoint();
        control_.OnMouseDown(fromQt(me->button()), shiftFromQt(me->modifiers()), p.x(), p.y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        QPoint p = me->position().toPoint();
        control_.OnMouseUp(fromQt(me->button()), shiftFromQt(me->modifiers()), p.x(), p.y());
        // A click needs a left release inside the widget's rect: moving off before letting go
        // gives OnMouseUp but no OnClick.
        if (clickable_ && me->button() == Qt::LeftButton && w->rect().contains(p)) control_.OnClick();
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Double clicks reach the model only for widgets without a click of their own, and for
        // track bars.
        if (clickable_ || control_.Kind() == TControlKind::TrackBar) control_.OnDblClick();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Only windowed controls have Focused; focus changes of other controls are ignored.
        if (auto* wc = dynamic_cast<TWinControl*>(&control_)) wc->Focused.set(e->type() == QEvent::FocusIn);
        break;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        QPoint p = me->position().toPoint();
        control_.OnMouseMove(shiftFromQt(me->modifiers()), p.x(), p.y());
        break;
    }
    default: break;
    }
    return false;
}

// Closing never deletes the widget, so the same window can be shown again after the form closes.
FormWidget::FormWidget(TForm& form) : form_(form) { setAttribute(Qt::WA_DeleteOnClose, false); }

void FormWidget::closeEvent(QCloseEvent* e) {
    // The model decides; if it closes, its Visible turns false and hides us.
    e->ignore();
    form_.Close();
}

void FormWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    form_.Width.set(width());
    form_.Height.set(height());
    // Width and ClientWidth get the same value: the widget's size already leaves out the window
    // frame.
    form_.ClientWidth.set(width());
    form_.ClientHeight.set(height());
    form_.OnResize();
}

void FormWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // The inner geometry: the frame is unknown until the window shows, so
    // a frame position would drift between starts.
    form_.Left.set(geometry().x());
    form_.Top.set(geometry().y());
}

void FormWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        // Maximized wins when the flags say both maximized and minimized.
        form_.WindowState.set(isMaximized()   ? TWindowState::wsMaximized
                              : isMinimized() ? TWindowState::wsMinimized
                                              : TWindowState::wsNormal);
    } else if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Only gaining activation calls OnActivate; losing it is ignored.
        form_.OnActivate();
    }
}

void FormWidget::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    form_.OnMouseEnter();
}

void FormWidget::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    form_.OnMouseLeave();
}

void FormWidget::dragEnterEvent(QDragEnterEvent* e) {
    // Without accepting here no drop follows; a drop needs AcceptFiles and a payload of URLs.
    if (form_.AcceptFiles() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void FormWidget::dropEvent(QDropEvent* e) {
    std::vector<std::string> files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(fromQ(url.toLocalFile()));
    if (!files.empty()) form_.OnDropFiles(files);
    e->acceptProposedAction();
}

ShortCutFilter::ShortCutFilter(TForm& form, QWidget* window) : QObject(window), form_(form), window_(window) {
    // Installed on the whole application so it sees key presses before the focused child widget
    // handles them.
    qApp->installEventFilter(this);
}

bool ShortCutFilter::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Events on objects that are not widgets, and keys of other windows, pass through untouched.
    if (!w || w->window() != window_) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    uint16_t key = keyCodeFromQt(ke->key());
    // Keys that keyCodeFromQt gives 0 for go to the widget as usual.
    if (!key) return false;
    bool handled = false;
    TShiftState shift = shiftFromQt(ke->modifiers());
    // With KeyPreview the form's handler sees the key first and can swallow it by setting handled.
    if (form_.KeyPreview() && form_.OnShortCut) form_.OnShortCut(key, shift, handled);
    if (handled) return true;
    // While a field takes text, the keys that type and edit it are its own:
    // Del, Shift+C and the like are not the menus' then.
    bool typing = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QKeySequenceEdit*>(w);
    bool functionKey = key >= 0x70 && key <= 0x87;
    // In a text field a key without Ctrl or Alt stays with the field unless it is in 0x70..0x87 or
    // is 0x0D or 0x1B; so Shift+Del edits the field while Ctrl+S goes on to the menus.
    if (typing && !(shift & (ssCtrl | ssAlt)) && !functionKey && key != 0x0D && key != 0x1B) return false;
    // Then the menus' shortcuts, which work while their menu is closed.
    return form_.DispatchShortCut(key, shift);
}

}  // namespace orvelin::qt
