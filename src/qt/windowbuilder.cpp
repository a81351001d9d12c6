/*
 * Builds and binds the Qt widgets of one model form. build makes the top-level window once, walks
 * the form's control tree through the binder table, and records each widget so widgetOf can find
 * it later. Every model property that matters is watched, so later changes in the model reach the
 * widget; geometry changes invalidate the parent's AlignLayout instead of moving widgets directly.
 * Showing is driven by the form's Visible property, which places, sizes and maximizes the window
 * on the way up.
 */
#include "qt/windowbuilder.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "qt/alignlayout.h"
#include "qt/eventfilters.h"
#include "qt/qtext.h"
#include "qt/watch.h"

namespace orvelin::qt {

using namespace ui;

namespace {

// The model's family is tried first and the inherited family is the fallback, so a missing font
// still renders in the base face; size and weight come only from the model.
QFont toQFont(const TFont& f, const QFont& base) {
    QFont q = base;
    q.setFamilies({toQ(f.Name), base.family()});
    q.setPointSizeF(f.Size);
    q.setBold(f.Bold);
    return q;
}

// Placement is done by the parent's AlignLayout, so any change in size, place, alignment or
// visibility only marks that layout dirty.
void relayout(QWidget* w) {
    if (QWidget* p = w->parentWidget())
        if (QLayout* l = p->layout()) l->invalidate();
}

}  // namespace

// The builder owns the top-level window; the control widgets are created under it by the binders.
WindowBuilder::~WindowBuilder() { delete window_; }

QWidget* WindowBuilder::widgetOf(const TComponent* component) const {
    // The form itself maps to the window; controls never built, or built before build ran, give
    // nullptr.
    if (component == &form_) return window_;
    auto it = widgets_.find(component);
    return it == widgets_.end() ? nullptr : it->second;
}

QWidget* WindowBuilder::build() {
    // Calling build again returns the same window, so on-demand building can call it on every
    // show.
    if (window_) return window_;
    auto* w = new FormWidget(form_);
    window_ = w;
    auto* layout = new AlignLayout(w);
    new ShortCutFilter(form_, w);
    w->setFont(toQFont(form_.Font(), w->font()));
    bindWindow(w);
    buildChildren(form_, w, *layout);
    bindTimers();
    bindPopups();
    // Placement happens only on the hidden-to-shown edge, so toggling Visible on a shown window
    // does not move it.
    watch(form_.Visible, w, [w, this](const bool& v) {
        if (v && !w->isVisible()) {
            QPoint at(form_.Left(), form_.Top());
            // A single border fixes the window at the size its layout gave it before it first
            // appears.
            if (form_.BorderStyle() == TFormBorderStyle::bsSingle) w->setFixedSize(w->size());
            if (form_.Position() == TPosition::poDesktopCenter) {
                if (QScreen* screen = QGuiApplication::primaryScreen()) {
                    QRect desktop = screen->availableGeometry();
                    // For example an 800x600 window on a 1920x1040 area at the origin: the centre
                    // is (959, 519), so the window goes to (559, 219).
                    at = desktop.center() - QPoint(w->width() / 2, w->height() / 2);
                }
            }
            // A place of (0, 0) is taken as none given, leaving the window where the window
            // manager puts it.
            if (at != QPoint(0, 0)) w->setGeometry(QRect(at, w->size()));
            if (form_.WindowState() == TWindowState::wsMaximized) w->showMaximized();
            else w->setVisible(true);
        } else if (!v && w->isVisible()) {
            w->setVisible(false);
        }
    });
    return w;
}

// The title, sizes, place, state and dropped files of the top-level window.
void WindowBuilder::bindWindow(QWidget* w) {
    watch(form_.Caption, w, [w](const std::string& s) { w->setWindowTitle(toQ(s)); });
    // Both watchers set both limits, so whichever changes first, the pair stays consistent.
    watch(form_.MinWidth, w, [w, this](const int&) { w->setMinimumSize(form_.MinWidth(), form_.MinHeight()); });
    watch(form_.MinHeight, w, [w, this](const int&) { w->setMinimumSize(form_.MinWidth(), form_.MinHeight()); });
    // Zero or a negative value lifts the limit.
    watch(form_.MaxWidth, w, [w](const int& v) { w->setMaximumWidth(v > 0 ? v : QWIDGETSIZE_MAX); });
    watch(form_.ClientWidth, w, [w](const int& v) {
        // Only a positive size that differs from the current one resizes, so the widget's own size
        // echoing back does not loop.
        if (v > 0 && v != w->width()) w->resize(v, w->height());
    });
    watch(form_.ClientHeight, w, [w](const int& v) {
        if (v > 0 && v != w->height()) w->resize(w->width(), v);
    });
    // The outer size and place the settings restore (there is no frame in the model).
    watch(form_.Width, w, [w](const int& v) {
        if (v > 0 && v != w->width()) w->resize(v, w->height());
    });
    watch(form_.Height, w, [w](const int& v) {
        if (v > 0 && v != w->height()) w->resize(w->width(), v);
    });
    // Deferred, so that Left and Top both have their new values (the window's
    // own moves set them one after the other).
    auto place = [w, this](const int&) {
        // The single shot is tied to w, so it is dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [w, this] {
            QPoint at(form_.Left(), form_.Top());
            // A hidden, maximized or minimized window is not moved, and an unchanged place is
            // skipped, which keeps the window's own moves from feeding back.
            if (w->isVisible() && w->windowState() == Qt::WindowNoState && w->geometry().topLeft() != at)
                w->setGeometry(QRect(at, w->size()));
        });
    };
    watch(form_.Left, w, place);
    watch(form_.Top, w, place);
    watch(form_.AcceptFiles, w, [w](const bool& on) { w->setAcceptDrops(on); });
    // The model's 0 to 255 range maps to Qt's 0.0 to 1.0; for example 128 gives about 0.502, and
    // values outside the range are clamped first.
    watch(form_.AlphaBlendValue, w, [w](const int& v) { w->setWindowOpacity(std::clamp(v, 0, 255) / 255.0); });
    // The border style and ActivateOnShow are read once here; later changes to them are not
    // watched.
    if (form_.BorderStyle() == TFormBorderStyle::bsSizeToolWin) w->setWindowFlag(Qt::Tool, true);
    if (!form_.ActivateOnShow) {
        // Neither mapping it nor a click hands it the keyboard focus.
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    }
    watch(form_.FormStyle, w, [w](const TFormStyle& style) {
        // Changing a flag hides a shown window; it comes back at once.
        bool shown = w->isVisible();
        // Qt hides a shown top-level widget when its flags change, hence the show that follows.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, style == TFormStyle::fsStayOnTop);
        if (shown) w->show();
    });
    watch(form_.WindowState, w, [w](const TWindowState& s) {
        // A hidden window only takes the state; showing it applies it.
        Qt::WindowStates state = s == TWindowState::wsMaximized   ? Qt::WindowMaximized
                                 : s == TWindowState::wsMinimized ? Qt::WindowMinimized
                                                                  : Qt::WindowNoState;
        if (!w->isVisible()) {
            w->setWindowState(state);
            return;
        }
        // On a shown window each state goes through the show call that performs it, and only when
        // the window is not already in it.
        if (s == TWindowState::wsMaximized && !w->isMaximized()) w->showMaximized();
        if (s == TWindowState::wsNormal && (w->isMaximized() || w->isMinimized())) w->showNormal();
        if (s == TWindowState::wsMinimized && !w->isMinimized()) w->showMinimized();
    });
}

QWidget* WindowBuilder::buildControl(TControl& c, QWidget* parent) {
    // Kinds with no binder are skipped: nullptr here means the parent's layout never receives the
    // control.
    const BinderEntry* binder = binderFor(c.Kind());
    if (!binder) return nullptr;
    QWidget* w = binder->bind(*this, c, parent);
    bindCommon(c, w, binder->clickOnRelease);
    // Containers lay their children out by the models' Align rules; a binder
    // whose widget places children itself (pages) has built them already.
    if (auto* wc = dynamic_cast<TWinControl*>(&c))
        if (auto* layout = dynamic_cast<AlignLayout*>(w->layout())) buildChildren(*wc, w, *layout);
    return w;
}

void WindowBuilder::buildChildren(TWinControl& container, QWidget* widget, AlignLayout& layout) {
    for (TControl* child : container.Controls())
        if (QWidget* cw = buildControl(*child, widget)) layout.addControl(cw, child);
}

void WindowBuilder::bindCommon(TControl& c, QWidget* w, bool clickOnRelease) {
    // Recording the widget first lets later lookups through widgetOf find it by its model control.
    widgets_[&c] = w;
    w->setObjectName(toQ(c.Name()));
    // ShowHint is read when the hint changes; a change of ShowHint alone does not update the
    // tooltip.
    watch(c.Hint, w, [w, &c](const std::string& h) { w->setToolTip(c.ShowHint() ? toQ(h) : QString()); });
    watch(c.Enabled, w, [w](const bool& on) { w->setEnabled(on); });
    watch(c.Visible, w, [w](const bool& on) {
        w->setVisible(on);
        relayout(w);
    });
    watch(c.Font, w,
          [w](const TFont& f) { w->setFont(toQFont(f, w->parentWidget() ? w->parentWidget()->font() : w->font())); });
    for (Property<int>* p : {&c.Width, &c.Height, &c.Left, &c.Top}) watch(*p, w, [w](const int&) { relayout(w); });
    watch(c.Align, w, [w](const TAlign&) { relayout(w); });
    if (auto* wc = dynamic_cast<TWinControl*>(&c)) {
        watch(wc->Focused, w, [w](const bool& on) {
            // Only a true value moves focus; false leaves focus where it is.
            if (on && !w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
        });
    }
    if (c.PopupMenu) {
        // A scroll area reports the position on its viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        // For scroll areas the requested position is relative to the viewport, so it is mapped to
        // the screen from there.
        QWidget* surface = area ? area->viewport() : w;
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, w, [surface, &c](const QPoint& at) {
            QPoint screen = surface->mapToGlobal(at);
            c.PopupMenu->Popup(screen.x(), screen.y());
        });
    }
    new ControlFilter(c, w, clickOnRelease);
}

}  // namespace orvelin::qt
