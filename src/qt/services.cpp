/*
 * Carries the ui layer's host services over to Qt: posting work to the UI thread, message, input
 * and file dialogs, the desktop (file manager, clipboard, links) and showing forms. File dialog
 * filters arrive as "description|masks|description|masks" strings and are rewritten into Qt's ";;"
 * form, with the chosen index mapped onto that list. Showing an item in the file manager goes to
 * the freedesktop FileManager1 service on the bus when it is running or can be started, and falls
 * back to opening the folder with xdg-open, both at once and when the asynchronous call fails.
 * Modal forms run a nested event loop that ends when the form's Visible value turns false.
 */
#include "qt/services.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <QScreen>
#include "common/log.h"

#include "qt/qtext.h"
#include "qt/watch.h"
#include "qt/windowbuilder.h"

namespace orvelin::qt {

// The function is queued on the application object, so it runs later on the UI thread and never
// inside post's caller.
void QtDispatcher::post(std::function<void()> f) {
    // Queued onto the application object, so it runs on the UI thread.
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

// Handles pending events once, so handlers that were waiting may run before this returns.
void QtDispatcher::processMessages() { QCoreApplication::processEvents(); }

// The flags are split in two: the high nibble chooses the icon and the low nibble the buttons. For
// example, MB_YESNO | MB_ICONQUESTION gives Yes and No with a question icon. Any other result,
// including Ok, maps to IDOK.
int QtDialogs::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(toQ(caption));
    box.setText(toQ(text));
    switch (flags & 0xF0) {
    case ui::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case ui::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case ui::MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case ui::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case ui::MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case ui::MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return ui::IDYES;
    case QMessageBox::No: return ui::IDNO;
    case QMessageBox::Cancel: return ui::IDCANCEL;
    default: return ui::IDOK;
    }
}

// The field starts with the current value, and value is left unchanged when the dialog is
// cancelled.
bool QtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    QString answer = QInputDialog::getText(QApplication::activeWindow(), toQ(caption), toQ(prompt), QLineEdit::Normal,
                                           toQ(value), &ok);
    if (ok) value = fromQ(answer);
    return ok;
}

// Example: "Audio (*.mp3;*.ogg)|*.mp3;*.ogg|All|*" splits into four parts and becomes "Audio
// (*.mp3 *.ogg);;All (*)". A trailing description that has no masks after it is dropped.
QString toQtFilter(const std::string& filter) {
    QStringList parts = toQ(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(';', ' ');
        // Qt adds the patterns itself; a description that lists its own would show them twice.
        QString description = parts[i].trimmed();
        if (description.endsWith(')') && description.contains('('))
            description = description.left(description.lastIndexOf('(')).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, masks);
    }
    return out.join(QStringLiteral(";;"));
}

namespace {
// FilterIndex counts from 1. Zero or an index past the end gives an empty string, which leaves the
// choice to Qt.
QString selectedFilter(const ui::TFileDialogOptions& o) {
    QStringList filters = toQtFilter(o.Filter).split(QStringLiteral(";;"));
    int i = o.FilterIndex - 1;
    return i >= 0 && i < filters.size() ? filters[i] : QString();
}
}  // namespace

// The same filter text is passed in as the preselected entry. A cancelled dialog returns an empty
// vector in both modes.
std::vector<std::string> QtDialogs::OpenFiles(const ui::TFileDialogOptions& o) {
    QString filter = selectedFilter(o);
    std::vector<std::string> out;
    if (o.MultiSelect) {
        for (const QString& f : QFileDialog::getOpenFileNames(QApplication::activeWindow(), toQ(o.Title),
                                                              toQ(o.InitialDir), toQtFilter(o.Filter), &filter))
            out.push_back(fromQ(f));
    } else {
        QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), toQ(o.Title), toQ(o.InitialDir),
                                                 toQtFilter(o.Filter), &filter);
        if (!f.isEmpty()) out.push_back(fromQ(f));
    }
    return out;
}

std::optional<std::string> QtDialogs::SaveFile(const ui::TFileDialogOptions& o) {
    QString filter = selectedFilter(o);
    // With no initial folder the file name is used alone; otherwise the two are joined with "/".
    QString start = toQ(o.InitialDir.empty() ? o.FileName : o.InitialDir + "/" + o.FileName);
    QString f =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), toQ(o.Title), start, toQtFilter(o.Filter), &filter);
    if (f.isEmpty()) return std::nullopt;
    return fromQ(f);
}

std::optional<std::string> QtDialogs::SelectFolder(const std::string& title, const std::string& startFolder) {
    QString d = QFileDialog::getExistingDirectory(QApplication::activeWindow(), toQ(title), toQ(startFolder));
    if (d.isEmpty()) return std::nullopt;
    return fromQ(d);
}

namespace {

constexpr const char* kDesktopSource = "qt.desktop";

// Opens the folder in whatever the desktop opens folders with.
bool openFolder(const QString& folder) {
    // startDetached reports only whether the program could be started, not whether xdg-open
    // managed to open the folder.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {folder})) return true;
    common::log::warn(kDesktopSource, "cannot run xdg-open for \"", fromQ(folder), "\"");
    return false;
}

}  // namespace

// Returns true as soon as the ShowItems call is sent; a later failure falls back to opening the
// folder, and the caller is not told.
bool QtDesktop::ShowInFileManager(const std::string& path) {
    const QString file = toQ(path);
    const QString folder = QFileInfo(file).absolutePath();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
    // The file manager may not run yet; the bus starts it when it can be activated.
    bool reachable = names && (names->isServiceRegistered(service).value() ||
                               names->activatableServiceNames().value().contains(service));
    if (!reachable) return openFolder(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is sent empty here.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
    // The answer comes later; the window does not wait for a file manager to start.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            common::log::info(kDesktopSource, "the file manager did not show the file (", fromQ(w->error().message()),
                              "); opening its folder");
            openFolder(folder);
        }
        w->deleteLater();
    });
    return true;
}

bool QtDesktop::CopyTextToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(toQ(text));
    return true;
}

bool QtDesktop::CopyFilesToClipboard(const std::vector<std::string>& paths) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || paths.empty()) return false;
    QList<QUrl> urls;
    QStringList plain;
    QByteArray copied = "copy";
    for (const std::string& p : paths) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(toQ(p)).absoluteFilePath());
        urls << url;
        plain << url.toLocalFile();
        copied += "\n" + url.toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);  // text/uri-list
    // GNOME-family file managers paste from this one; "copy" (not "cut") keeps the original.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    data->setText(plain.join(u'\n'));
    // The clipboard takes ownership of the QMimeData.
    clipboard->setMimeData(data);
    return true;
}

bool QtDesktop::OpenURL(const std::string& url) { return QDesktopServices::openUrl(QUrl(toQ(url))); }

bool QtDesktop::CopyPictureToClipboard(const std::string& bytes) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // QImage detects the format from the bytes; data it cannot decode leaves the image null, and
    // false is returned.
    QImage image = QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())));
    if (!clipboard || image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

// Whatever format the clipboard holds, the picture is encoded again as PNG.
std::optional<std::string> QtDesktop::ClipboardPicture() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->mimeData() || !clipboard->mimeData()->hasImage()) return std::nullopt;
    QImage image = clipboard->image();
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return std::string(png.constData(), size_t(png.size()));
}

// Builders are cached per form address, so a form is built at most once. Without BuildOnDemand, a
// form not yet in the cache has no window.
WindowBuilder* QtFormHost::builderOf(ui::TForm& form) {
    auto it = builders_.find(&form);
    if (it != builders_.end()) return it->second;
    if (!BuildOnDemand) return nullptr;
    WindowBuilder& built = BuildOnDemand(form);
    builders_[&form] = &built;
    return &built;
}

int QtFormHost::ShowModal(ui::TForm& form) {
    WindowBuilder* builder = builderOf(form);
    if (!builder) return ui::mrCancel;
    // QPointer because the window may be destroyed while the nested loop runs.
    QPointer<QWidget> w = builder->window();
    if (!w) return ui::mrCancel;
    // Modality only takes on a hidden window.
    w->hide();
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    w->raise();
    w->activateWindow();
    // Runs until the model hides the form (a button with a modal result, Close).
    QEventLoop loop;
    int id = form.Visible.observe([&loop](const bool& on) {
        if (!on) loop.quit();
    });
    // If the form is already hidden, the loop would never be quit, so it is skipped.
    if (form.Visible()) loop.exec();
    form.Visible.unobserve(id);
    if (w) w->setWindowModality(Qt::NonModal);
    // A form hidden without setting a result counts as cancelled.
    return form.ModalResult == ui::mrNone ? ui::mrCancel : form.ModalResult;
}

void QtFormHost::BringToFront(ui::TForm& form) {
    WindowBuilder* builder = builderOf(form);
    if (!builder || !builder->window()) return;
    QWidget* w = builder->window();
    if (w->isMinimized()) w->showNormal();
    w->raise();
    // The window is raised in every case but takes focus only when the form asks for it.
    if (form.ActivateOnShow) w->activateWindow();
}

void QtFormHost::Quit() { QCoreApplication::quit(); }

// availableGeometry leaves out panels and docks. Without a screen an empty rectangle is returned.
ui::TRect QtFormHost::WorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

ui::TRect QtFormHost::ScreenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect r = screen->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

// Wayland clients cannot place their own top-level windows, so any platform whose name starts with
// "wayland" reports false.
bool QtFormHost::WindowsPlaceThemselves() { return !QGuiApplication::platformName().startsWith(u"wayland"); }

}  // namespace orvelin::qt
