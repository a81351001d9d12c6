#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/commandline.h"
#include "app/paths.h"
#include "common/files.h"
#include "common/fileurl.h"
#include "common/log.h"
#include "common/text.h"
#include "kit/fakes.h"
#include "platform/buildinfo.h"
#include "platform/linux/linuxlauncher.h"
#include "platform/linux/linuxsystem.h"
#include "platform/linux/localsocket.h"
#include "platform/linux/pulsevolume.h"
#include "qt/desktopservices.h"
#include "qt/icons.h"
#include "qt/mpris.h"
#include "qt/qtext.h"
#include "qt/remote.h"
#include "qt/services.h"
#include "qt/signals.h"
#include "qt/themes.h"
#include "qt/windowbuilder.h"
#include "ui/mediacontrol.h"
#include "ui/program.h"
#include "ui/remotecontrol.h"
#include "ui/translation.h"

namespace {
// The seven-segment face of the time display, when the font package is there.
std::string loadDisplayFont() {
    for (const char* family : {"DSEG7 Classic", "DSEG7 Modern"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) return family;
    return {};
}

// Runs `then` once the widget has painted for the first time and the events
// queued until then have run: it is shown, laid out and drawn, however long
// that took.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> then) : QObject(widget), then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && then_) QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        return false;
    }

private:
    std::function<void()> then_;
};

std::string windowNames(const ui::TProgram& program) {
    std::string names;
    for (const ui::TForm* f : program.Forms()) names += (names.empty() ? "T" : ", T") + f->Name();
    return names;
}
// The socket the player listens on, until the player takes it; closed and
// removed when the player never got that far.
struct ListeningSocket {
    int fd = -1;
    std::string path;
    ~ListeningSocket() {
        if (fd < 0) return;
        ::close(fd);
        ::unlink(path.c_str());
    }
};

std::string workingFolder() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) return cwd.string();
    const char* pwd = std::getenv("PWD");
    return pwd ? pwd : "";
}

// A second start: what it was asked goes to the player that runs, and what
// that answers decides how this start ends.
int forward(int& argc, char** argv, const app::TCommandLine& line, platform::SingleInstance& instance,
            const std::string& socketPath) {
    if (line.DeveloperAids()) {
        std::fputs("orvelin: a player runs already; --grab, --window and --page need one of their own\n", stderr);
        return app::kExitRefused;
    }
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (!token || !*token) token = std::getenv("DESKTOP_STARTUP_ID");
    const app::TForwardedCalls forwarded = app::CallsForRunningPlayer(line, workingFolder(), token ? token : "");
    for (const std::string& skipped : forwarded.Skipped)
        std::fprintf(stderr, "orvelin: not a local file or folder, passed over: %s\n", skipped.c_str());
    // The player passes over what is not there; the one who typed it learns so here.
    bool missing = false;
    for (const app::TRemoteCall& call : forwarded.Calls) {
        if (call.Method != "Open" && call.Method != "Enqueue") continue;
        for (const std::string& arg : call.Args) {
            if (common::equalsNoCase(arg, "/Open") || common::equalsNoCase(arg, "/Add")) continue;
            const std::string path = arg.starts_with("/") ? arg : common::FileUrlPath(arg);
            if (common::pathExists(path)) continue;
            std::fprintf(stderr, "orvelin: no such file or folder: %s\n", arg.c_str());
            missing = true;
        }
    }
    // The bus needs an application object; the socket does not.
    std::unique_ptr<QCoreApplication> client;
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && *bus)
        client = std::make_unique<QCoreApplication>(argc, argv);
    // The player takes its socket right after its lock and answers once its
    // window is up; one that holds the lock but answers nowhere is starting
    // or ending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    orvelin::qt::RemoteOutcome outcome;
    for (;;) {
        outcome = orvelin::qt::callRunningPlayer(forwarded.Calls, socketPath);
        if (outcome.Reached) break;
        if (instance.Acquire("Orvelin")) {
            // It ended meanwhile: this start is the player now, in a process
            // of its own, fresh of what asking the bus left behind.
            client.reset();
            ::execv("/proc/self/exe", argv);
            std::fputs("orvelin: the player ended while this start asked it, and cannot start again\n", stderr);
            return app::kExitRefused;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fputs("orvelin: a player runs but does not answer\n", stderr);
            return app::kExitRefused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < outcome.Replies.size(); ++i) {
        const app::TRemoteReply& reply = outcome.Replies[i];
        if (reply.Ok()) continue;
        std::fprintf(stderr, "orvelin: the player refused %s: %s\n", forwarded.Calls[i].Method.c_str(),
                     reply.ErrorText.c_str());
        return app::kExitRefused;
    }
    if (line.Status && !outcome.Replies.empty()) {
        std::optional<app::TPlayerStatus> status = app::TPlayerStatus::FromValues(outcome.Replies.back().Values);
        if (!status) {
            std::fputs("orvelin: the player's status does not read\n", stderr);
            return app::kExitRefused;
        }
        std::puts((line.Json ? app::StatusJson(*status) : app::StatusLine(*status)).c_str());
    }
    return missing || !forwarded.Skipped.empty() ? app::kExitRefused : 0;
}

// The player from its start to the end of its event loop; everything it
// holds (the single-instance lock above all) is let go when this returns.
int runPlayer(int& argc, char** argv, const app::TCommandLine& line, platform::LinuxSystem& system,
              platform::SingleInstance& instance, ListeningSocket& socket, platform::Launcher& launcher) {
    common::log::setFile(app::TPaths(system).LogFile());
    const char* grabTo = line.Grab ? line.Grab->c_str() : nullptr;
    const char* windowName = line.Window ? line.Window->c_str() : nullptr;

    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Orvelin");
    QApplication::setWindowIcon(orvelin::qt::appIcon());

    orvelin::qt::QtDispatcher dispatcher;
    orvelin::qt::QtDialogs dialogs;
    orvelin::qt::QtFormHost host;
    ui::TApplication application(dispatcher, dialogs, host);

    orvelin::qt::QtDesktop desktop;
    ui::TProgram program(application, system, instance, line.Arguments);
    program.Desktop = &desktop;
    orvelin::qt::PortalAppearance appearance;
    orvelin::qt::DesktopNotifier notifier(
        QStringLiteral(ORVELIN_DESKTOP_ID),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/notification-cover.png"));
    program.Appearance = &appearance;
    program.Notifier = &notifier;
    program.SystemVolume = std::make_unique<platform::PulseSystemVolume>();
    orvelin::qt::bindStyle(application);
    program.Launcher = &launcher;
    // After the program: the widgets go first, while the models they watch exist.
    std::vector<std::unique_ptr<orvelin::qt::WindowBuilder>> builders;
    auto buildWindow = [&](ui::TForm& form) -> orvelin::qt::WindowBuilder& {
        auto& b = *builders.emplace_back(std::make_unique<orvelin::qt::WindowBuilder>(form));
        b.build();
        host.add(form, b);
        return b;
    };
    // The main window at once; the others the first time they show.
    host.BuildOnDemand = buildWindow;
    QWidget* shownWidget = nullptr;
    program.OnFormsCreated = [&](ui::TProgram& p) {
        shownWidget = buildWindow(*p.Form1).window();
        p.Form1->Hooks.LoadDisplayFont = loadDisplayFont;
        p.Form1->FontApply();
        ui::TForm* form = windowName ? p.FindForm(windowName) : nullptr;
        if (form && form != p.Form1.get()) shownWidget = buildWindow(*form).window();
    };
    ui::TProgram::TStartResult started = program.Start();
    if (started == ui::TProgram::TStartResult::AudioFailed) return 1;
    if (started != ui::TProgram::TStartResult::Run) return 0;
    ui::TForm1& form1 = *program.Form1;
    ui::TForm* shown = windowName ? program.FindForm(windowName) : &form1;
    if (!shown) {
        std::fprintf(stderr, "orvelin: there is no window \"%s\"; the windows are %s\n", windowName,
                     windowNames(program).c_str());
        return 2;
    }

    orvelin::qt::closeOnTerminationSignals(&qapp, [&form1] { form1.Close(); });
    // The desktop's media controls and media keys; without a session bus the
    // player simply has none.
    ui::TMediaControl media(
        form1, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() + "/orvelin");
    orvelin::qt::MprisService mpris(
        media, QStringLiteral(ORVELIN_DESKTOP_ID), [&form1] { form1.Show(); }, [&form1] { form1.Close(); });
    if (program.Form10) media.FollowDownload(program.Form10->ProgressBarUpdate);
    mpris.start();
    // Later starts and scripts: on the bus beside the media controls, and on
    // the socket for sessions without a bus.
    ui::TRemoteControl remote(form1, media);
    remote.OnRaise = [](const std::string& token) {
        // The desktop lets a window come forward with the token of the start
        // that asked for it.
        if (!token.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    };
    orvelin::qt::RemoteBusService remoteBus(remote);
    remoteBus.start();
    std::unique_ptr<orvelin::qt::RemoteSocketServer> remoteSocket;
    if (socket.fd >= 0)
        remoteSocket =
            std::make_unique<orvelin::qt::RemoteSocketServer>(remote, std::exchange(socket.fd, -1), socket.path);
    bool grabFailed = false;
    if (grabTo) {
        new AfterFirstPaint(shownWidget, [&] {
            form1.WaitForCover();  // the picture shows the cover of what --play started
            if (!shownWidget->grab().save(QString::fromLocal8Bit(grabTo))) {
                std::fprintf(stderr, "orvelin: cannot save the picture to %s\n", grabTo);
                grabFailed = true;
            }
            form1.Close();
        });
    }
    form1.Show();
    if (shown != &form1) shown->Show();
    if (line.Page && shown == program.Form2.get()) program.Form2->SelectPage(std::atoi(line.Page->c_str()));
    if (line.Play()) QTimer::singleShot(0, &qapp, [&form1] { form1.MenuPlaySG(); });
    if (!line.Enqueue.empty()) {
        // As a later start's would: files and folders, none of them played.
        std::vector<std::string> enqueue;
        for (const std::string& arg : line.Enqueue)
            if (std::optional<std::string> path = app::ResolveArgument(arg, workingFolder())) enqueue.push_back(*path);
        QTimer::singleShot(0, &qapp, [&remote, enqueue] { remote.Submit({"Enqueue", enqueue}, nullptr); });
    }
    if (!grabTo) program.StartUpdateCheck();
    int status = QApplication::exec();
    return grabFailed ? 1 : status;
}
}  // namespace

int main(int argc, char** argv) {
    // Network transfers run with curl's signals off: a server that hangs up
    // mid-write must give a failed transfer, not end the player.
    std::signal(SIGPIPE, SIG_IGN);
    const app::TCommandLine line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "orvelin: %s\nTry \"orvelin --help\".\n", line.Error.c_str());
        return app::kExitUsage;
    }
    if (line.Help) {
        std::fputs(app::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (line.Version) {
        std::printf("%s %s\n", platform::buildinfo::kProductName, platform::buildinfo::kFileVersion);
        return 0;
    }
    platform::LinuxSystem system;
    if (line.LanguageKeys) {
        // The windows are built but never shown, and nothing asks anything.
        platform::LinuxSingleInstance instance(system.RuntimeDir());
        ui::QueueDispatcher dispatcher;
        ui::ScriptedDialogs dialogs;
        ui::RecordingFormHost host;
        ui::TApplication application(dispatcher, dialogs, host);
        ui::TProgram program(application, system, instance, {});
        program.CreateForms();
        std::fputs(ui::LanguageFileTemplate(program.Forms()).c_str(), stdout);
        return 0;
    }
    if (line.SettingsPath) {
        std::printf("%s\n", app::TPaths(system).PortablePath().c_str());
        return 0;
    }

    // The lock and the socket share a folder only this user can reach.
    const std::string socketDir = platform::PrivateSocketDir(system.RuntimeDir());
    const std::string socketPath = socketDir.empty() ? std::string() : socketDir + app::remote::kSocketName;
    platform::LinuxSingleInstance instance(socketDir.empty() ? system.RuntimeDir() : socketDir);
    if (!instance.Acquire("Orvelin")) return forward(argc, argv, line, instance, socketPath);
    if (line.NeedsRunningPlayer()) {
        if (line.Status) std::puts(line.Json ? "{\"state\":\"not running\"}" : "not running");
        else std::fputs("orvelin: no player runs; these commands start none (see \"orvelin --help\")\n", stderr);
        return app::kExitNotRunning;
    }
    // Right after the lock, so that a later start finds it while this one
    // is still starting.
    ListeningSocket socket;
    socket.path = socketPath;
    std::string error;
    if (!socketPath.empty() && (socket.fd = platform::ListenLocal(socketPath, &error)) < 0)
        common::log::warn("qt.remote", "no socket at ", socketPath, ": ", error);

    platform::LinuxLauncher launcher;
    int status = runPlayer(argc, argv, line, system, instance, socket, launcher);
    // After an update the new program starts in this process's place.
    if (status == 0) launcher.ExecPendingRestart();
    return status;
}
