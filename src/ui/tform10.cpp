/*
 * Runs the update dialog: it asks the update servers for their version, shows it beside the
 * installed one, and downloads and checks the package for this install. Each server query or
 * download runs on its own worker thread with a shared TLink: its stop flag is handed to the
 * update library, and its cancelled flag makes results posted back to the UI dispatcher be
 * dropped. serverVersion_, folder_ and compare_ carry the last answer from a check into the
 * download. FormCreate may start a silent background check that offers the update by message box
 * and then opens the dialog straight into the download. In portable mode the download can swap the
 * running program's files and restart it; otherwise the package is handed to the desktop to open.
 */
#include "ui/tform10.h"

#include "app/inifile.h"
#include "app/paths.h"
#include "common/log.h"
#include "update/portable.h"
#include "update/site.h"
#include "update/version.h"

namespace ui {

namespace {
// Ini section that holds both checkbox options; kSource tags this file's log warnings.
constexpr const char* kOption = "Option";
constexpr const char* kSource = "ui.update";
// Below this many bytes the expected size tells nothing worth a bar.
constexpr int64_t kSmallestMeasured = 50;
}  // namespace

// Servers, CA file, public key and version come from this build's update site; check and download
// share the CA file.
TForm10::TUpdateSettings::TUpdateSettings() {
    update::TUpdateSite site = update::ThisBuildsUpdateSite();
    Servers = site.servers;
    Check.caFile = Download.caFile = site.caFile;
    PublicKey = site.publicKey;
    Version = site.version;
    // The check's total limit is the sum of its own connect and receive defaults, while the
    // download gets fixed limits of 15 s to connect and 30 s to receive.
    Check.totalMs = Check.connectMs + Check.receiveMs;
    Download.connectMs = 15000;
    Download.receiveMs = 30000;
}

TForm10::TForm10(TApplication& app, platform::System& system, const app::TPaths& paths)
    : TForm(app, "Form10"), system_(system), paths_(paths) {
    Caption.set("Обновление");
    ClientWidth.set(400);
    ClientHeight.set(240);
    MinWidth.set(400);
    MinHeight.set(240);
    BorderStyle.set(TFormBorderStyle::bsSingle);
    Position.set(TPosition::poDesktopCenter);
    RuntimeTextComponents = {"LabelLocalVersion", "LabelServerVersion", "LabelUpDate"};

    LabelUpDate.SetBounds(8, 8, 384, 18);
    LabelLocalTitle.SetBounds(8, 32, 170, 18);
    LabelLocalVersion.SetBounds(180, 32, 212, 18);
    LabelServerTitle.SetBounds(8, 52, 170, 18);
    LabelServerVersion.SetBounds(180, 52, 212, 18);
    GroupBoxOption.Caption.set("Опции");
    GroupBoxOption.SetBounds(8, 76, 384, 92);
    CheckBoxQuickUpdate.SetBounds(10, 18, 180, 22);
    CheckBoxForceUpdate.SetBounds(196, 18, 180, 22);
    CheckBoxAutoCheck.SetBounds(10, 44, 366, 22);
    ProgressBarUpdate.SetBounds(8, 174, 384, 18);
    ProgressBarUpdate.Max.set(100);
    ProgressBarUpdate.Visible.set(false);
    ButtonDownload.SetBounds(8, 202, 188, 30);
    ButtonClose.SetBounds(204, 202, 188, 30);
    CheckBoxQuickUpdate.Checked.set(true);
    CheckBoxAutoCheck.Checked.set(true);
    // The Lang items are not commands: their captions are the message texts read by the methods
    // below.
    for (TMenuItem* item : {&LangNoDownload,
                            &LangDownloadComplet,
                            &LangNoUpdate,
                            &LangServerVersion,
                            &LangVersionComputer,
                            &LangUpdateAvailable,
                            &LangDownload,
                            &LangCancel,
                            &LangUpdateNow,
                            &LangYes,
                            &LangNo,
                            &LangCheckUpdate,
                            &LangFailedCheckUpdates,
                            &LangConnectionError,
                            &LangError,
                            &LangNoSignature,
                            &LangBadSignature,
                            &LangWrongPackage,
                            &LangOtherArchitecture,
                            &LangDowngrade,
                            &LangTruncated,
                            &LangDamaged,
                            &LangSwitchFailed,
                            &LangNotAVersion,
                            &LangOpenFailed})
        PopupMenuLanguage.Add(item);

    // A version set in the settings wins; otherwise the installed version is read from the running
    // executable's file.
    installed_ = Settings.Version.empty() ? system_.FileVersionText(system_.ExecutablePath()) : Settings.Version;
    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
    // The close is never refused here; it only cancels a running download.
    OnCloseQuery = [this](bool&) {
        // A close from the title bar while the download runs is a cancel.
        if (downloading_) cancelDownload();
    };
    // A language sets the title; the program's name follows it, once.
    OnTranslated = [this] {
        // With title "Player", the caption "Обновление" becomes "Обновление Player"; a repeat call
        // sees the suffix already there and leaves it.
        const std::string suffix = " " + Application().Title();
        if (!Application().Title().empty() && !Caption().ends_with(suffix)) Caption.set(Caption() + suffix);
    };
    ButtonDownload.OnClick = [this] { ButtonDownloadClick(); };
    ButtonClose.OnClick = [this] { Close(); };
    CheckBoxForceUpdate.OnClick = [this] { CheckBoxForceUpdateClick(); };
}

// Every live link is stopped and cancelled before the joins, so the workers end early and any
// result already queued is dropped instead of touching the destroyed form.
TForm10::~TForm10() {
    for (auto* link : {&checkLink_, &downloadLink_, &backgroundLink_})
        if (*link) {
            (*link)->stop = true;
            (*link)->cancelled = true;
        }
    join(checkThread_);
    join(downloadThread_);
    join(backgroundThread_);
}

// A thread that was never started or is already joined is skipped.
void TForm10::join(std::thread& t) {
    if (t.joinable()) t.join();
}

// The link is captured by value, so it outlives the form's own pointer; the cancelled check
// happens on the UI thread when the callback runs, not when it is queued.
void TForm10::post(const std::shared_ptr<TLink>& link, std::function<void()> f) {
    Application().dispatcher().post([link, f = std::move(f)] {
        if (!link->cancelled) f();
    });
}

// Joins without setting stop, so it blocks until each running query or download finishes on its
// own.
void TForm10::WaitForWorkers() {
    join(checkThread_);
    join(downloadThread_);
    join(backgroundThread_);
}

void TForm10::FormCreate() {
    // A missing key counts as checked, so auto-check is on by default.
    app::TMemIniFile ini(paths_.PortablePath());
    CheckBoxAutoCheck.Checked.set(ini.ReadBool(kOption, CheckBoxAutoCheck.Name(), true));
    if (CheckBoxAutoCheck.Checked()) CheckForUpdatesInBackground();
}

void TForm10::CheckForUpdatesInBackground() {
    // Only one background check at a time: the thread stays joinable until its result handler
    // joins it.
    if (backgroundThread_.joinable()) return;
    backgroundLink_ = std::make_shared<TLink>();
    auto link = backgroundLink_;
    backgroundThread_ = std::thread([this, link, servers = Settings.Servers, options = Settings.Check] {
        update::TServerAnswer answer = update::QueryServers(servers, options, &link->stop);
        post(link, [this, answer] {
            // By now the worker has posted and is ending, so this join returns promptly and frees
            // the slot for a later check.
            join(backgroundThread_);
            if (!answer.ok) {
                UpdateAvailable = false;
                serverVersion_.clear();
                folder_.clear();
                return;
            }
            serverVersion_ = answer.version;
            folder_ = answer.folder;
            // A comparison result of 1 is what this code treats as the server being newer.
            UpdateAvailable = update::CompareVersions(installed_, answer.version) == 1;
            // A version that cannot be fetched is not worth an offer at every start.
            if (!UpdateAvailable || !update::IsPlainVersion(serverVersion_) || checking_ || downloading_ || Showing())
                return;
            std::string text = LangUpdateAvailable.Caption() + " " + serverVersion_ + "\n" + LangUpdateNow.Caption();
            if (Application().dialogs().MessageBox(text, Application().Title(), MB_YESNO | MB_ICONINFORMATION) != IDYES)
                return;
            // quickStart_ makes FormShow skip the check and go straight to the download with the
            // answer just stored.
            quickStart_ = true;
            ShowModal();
        });
    });
}

// Each showing starts clean: force is unchecked and the button reads as a download again.
void TForm10::FormShow() {
    LabelLocalVersion.Caption.set(installed_);
    LabelServerVersion.Caption.set("");
    LabelUpDate.Caption.set(LangCheckUpdate.Caption());
    CheckBoxForceUpdate.Checked.set(false);
    ButtonDownload.Caption.set(LangDownload.Caption());
    if (quickStart_) {
        quickStart_ = false;
        QuickStartUpdate();
        return;
    }
    startCheck();
}

void TForm10::QuickStartUpdate() {
    LabelUpDate.Caption.set(LangUpdateAvailable.Caption() + " " + installed_ + " ---> " + serverVersion_);
    LabelServerVersion.Caption.set(serverVersion_);
    // compare_ is set here because no checkDone ran for this answer.
    compare_ = update::CompareVersions(installed_, serverVersion_);
    ButtonDownloadClick();
}

// The options and download button stay disabled until checkDone re-enables them.
void TForm10::startCheck() {
    if (checking_) return;
    checking_ = true;
    GroupBoxOption.Enabled.set(false);
    ButtonDownload.Enabled.set(false);
    // A check stopped by FormClose may still be running; this waits for it to end before reusing
    // the thread.
    join(checkThread_);
    checkLink_ = std::make_shared<TLink>();
    auto link = checkLink_;
    checkThread_ = std::thread([this, link, servers = Settings.Servers, options = Settings.Check] {
        update::TServerAnswer answer = update::QueryServers(servers, options, &link->stop);
        // checkDone runs on the UI thread, and only if the dialog has not cancelled this check
        // since.
        post(link, [this, answer] { checkDone(answer); });
    });
}

void TForm10::checkDone(const update::TServerAnswer& answer) {
    checking_ = false;
    if (answer.ok) {
        serverVersion_ = answer.version;
        folder_ = answer.folder;
        compare_ = update::CompareVersions(installed_, answer.version);
        LabelUpDate.Caption.set(compare_ == 1
                                    ? LangUpdateAvailable.Caption() + " " + installed_ + " ---> " + serverVersion_
                                    : LangNoUpdate.Caption());
        LabelServerVersion.Caption.set(serverVersion_);
    } else {
        LabelUpDate.Caption.set(LangFailedCheckUpdates.Caption());
        LabelServerVersion.Caption.set(LangConnectionError.Caption());
        // With compare_ at 0, only the force checkbox can enable the download.
        compare_ = 0;
        serverVersion_.clear();
        folder_.clear();
    }
    UpdateAvailable = compare_ == 1;
    // The options come back even when forcing, so that forcing can be undone.
    GroupBoxOption.Enabled.set(true);
    // E.g. the server offers the same version: compare_ is 0, so the button is enabled only if
    // force is checked.
    ButtonDownload.Enabled.set(CheckBoxForceUpdate.Checked() || compare_ == 1);
}

void TForm10::CheckBoxForceUpdateClick() {
    // During a download the button is Cancel and must stay enabled.
    if (downloading_) return;
    // While a check runs, compare_ from an earlier answer does not count.
    ButtonDownload.Enabled.set(CheckBoxForceUpdate.Checked() || (!checking_ && compare_ == 1));
}

void TForm10::ButtonDownloadClick() {
    if (downloading_) cancelDownload();
    else startDownload();
}

void TForm10::startDownload() {
    // Nothing answered: there is nothing to fetch, forced or not.
    if (folder_.empty() || serverVersion_.empty()) {
        LabelUpDate.Caption.set(LangNoDownload.Caption());
        return;
    }
    // It names the package's file: "3.0 beta" compares as 3.0 but cannot be fetched.
    if (!update::IsPlainVersion(serverVersion_)) {
        refuse(LangNotAVersion.Caption() + " (" + serverVersion_ + ")");
        return;
    }
    AbortUpdate = false;
    downloading_ = true;
    ButtonDownload.Caption.set(LangCancel.Caption());
    ButtonDownload.Enabled.set(true);
    ButtonClose.Enabled.set(false);
    GroupBoxOption.Enabled.set(false);
    ProgressBarUpdate.Position.set(0);
    ProgressBarUpdate.Visible.set(true);

    update::TDownloadRequest request;
    request.folder = folder_;
    request.version = serverVersion_;
    // Portable: the archive goes to the program's folder; otherwise a Debian package goes to the
    // system's temp folder.
    const bool portable = paths_.PortableMode();
    request.kind = portable ? update::TPackageKind::Portable : update::TPackageKind::Debian;
    request.targetDir = portable ? paths_.ExeDir() : system_.TempDir();
    request.rules.publicKey = Settings.PublicKey;
    request.rules.architecture = Settings.Architecture;
    request.rules.runningVersion = installed_;
    request.http = Settings.Download;
    // The switch runs on the worker too: unpacking may take a while.
    const bool switchNow = portable && CheckBoxQuickUpdate.Checked();
    // Taken before the worker starts, since the switch replaces the file at this path.
    const std::string executable = system_.ExecutablePath();

    join(downloadThread_);
    downloadLink_ = std::make_shared<TLink>();
    auto link = downloadLink_;
    // At most one progress update waits in the dispatcher queue: exchange(true) returns true while
    // one is pending, so that report is dropped, and the UI callback clears the flag.
    auto progressQueued = std::make_shared<std::atomic<bool>>(false);
    downloadThread_ = std::thread([this, link, request, switchNow, executable, progressQueued] {
        auto progress = [this, link, progressQueued](int64_t done, int64_t total) {
            if (total < kSmallestMeasured || progressQueued->exchange(true)) return;
            // E.g. 750 of 1000 bytes gives 75; done past total is clamped to 100. Totals under
            // kSmallestMeasured never get here, which also rules out dividing by zero.
            int percent = static_cast<int>(std::min<int64_t>(done, total) * 100 / total);
            post(link, [this, percent, progressQueued] {
                progressQueued->store(false);
                if (downloading_) ProgressBarUpdate.Position.set(percent);
            });
        };
        update::TDownloadResult result = update::DownloadPackage(request, progress, &link->stop);
        bool switched = false;
        std::string switchError;
        // The switch needs a finished download, the quick-update option and no stop request.
        if (result.outcome == update::TDownloadResult::TOutcome::Done && switchNow && !link->stop) {
            update::TPortableSwitch s = update::SwitchPortableProgram(result.path, executable);
            switched = s.ok;
            switchError = s.error;
            // A failed switch keeps the old program; the archive is not kept half-used.
            if (!s.ok) ::unlink(result.path.c_str());
        }
        post(link, [this, result, switched, switchError, executable] {
            downloadDone(result, switched, switchError, executable);
        });
    });
}

// The worker is not joined here; the next startDownload, WaitForWorkers or the destructor joins
// it. Cancelling the link drops its pending progress and its downloadDone.
void TForm10::cancelDownload() {
    AbortUpdate = true;
    if (downloadLink_) {
        downloadLink_->stop = true;
        downloadLink_->cancelled = true;
    }
    downloading_ = false;
    restoreControls();
    LabelUpDate.Caption.set(LangNoDownload.Caption());
}

void TForm10::restoreControls() {
    ButtonDownload.Caption.set(LangDownload.Caption());
    ButtonClose.Enabled.set(true);
    GroupBoxOption.Enabled.set(true);
    ProgressBarUpdate.Visible.set(false);
}

// Accepted gives an empty text.
std::string TForm10::refusalText(update::TPackageVerdict verdict) {
    using V = update::TPackageVerdict;
    switch (verdict) {
    case V::NoSignature: return LangNoSignature.Caption();
    case V::BadSignature: return LangBadSignature.Caption();
    case V::WrongPackage: return LangWrongPackage.Caption();
    case V::OtherArchitecture: return LangOtherArchitecture.Caption();
    case V::Downgrade: return LangDowngrade.Caption();
    case V::Truncated: return LangTruncated.Caption();
    case V::Damaged: return LangDamaged.Caption();
    case V::NotAVersion: return LangNotAVersion.Caption();
    case V::Accepted: break;
    }
    return {};
}

void TForm10::refuse(const std::string& text) {
    LabelUpDate.Caption.set(text);
    Application().dialogs().MessageBox(text, LangError.Caption(), MB_ICONERROR);
}

void TForm10::downloadDone(const update::TDownloadResult& result, bool switched, const std::string& switchError,
                           const std::string& executable) {
    using O = update::TDownloadResult::TOutcome;
    // The worker has posted its last result, so this join is short.
    join(downloadThread_);
    downloading_ = false;
    restoreControls();
    if (result.outcome != O::Done) {
        if (!result.error.empty()) common::log::warn(kSource, "no update: ", result.error);
        // Failures other than a refusal show only the plain no-download text; a refusal names its
        // verdict in an error box.
        if (result.outcome != O::Refused) {
            LabelUpDate.Caption.set(LangNoDownload.Caption());
            return;
        }
        refuse(refusalText(result.verdict));
        return;
    }
    LabelUpDate.Caption.set(LangDownloadComplet.Caption());
    if (paths_.PortableMode()) {
        if (!CheckBoxQuickUpdate.Checked()) return;  // the archive waits in the program's folder
        if (!switched) {
            common::log::warn(kSource, "the portable switch failed: ", switchError);
            refuse(LangSwitchFailed.Caption());
            return;
        }
        // The path the program had before the switch now holds the new one;
        // it starts once this one has ended. (Asked now, the system would
        // name the old program's file, which is gone.)
        if (LauncherService) LauncherService->RestartAfterExit(executable, {});
        // Exiting is posted so it runs after this handler and the close have returned.
        Close();
        Application().dispatcher().post([this] {
            if (CloseProgram) CloseProgram();
        });
        return;
    }
    // The player never installs itself: the desktop's installer asks the user.
    // Where there is none, the user learns where the package is.
    if (LauncherService && !LauncherService->OpenDocument(result.path))
        refuse(LangOpenFailed.Caption() + " " + result.path);
}

// Stops only the check; a download is cancelled earlier through OnCloseQuery. Only the auto-check
// option is written here, into the portable ini file; quick update is saved by SaveSettings into
// the caller's ini.
void TForm10::FormClose() {
    LabelUpDate.Caption.set("");
    LabelLocalVersion.Caption.set("");
    LabelServerVersion.Caption.set("");
    if (checkLink_) {
        checkLink_->stop = true;
        checkLink_->cancelled = true;
        checking_ = false;
    }
    app::TMemIniFile ini(paths_.PortablePath());
    ini.WriteBool(kOption, CheckBoxAutoCheck.Name(), CheckBoxAutoCheck.Checked());
    if (!ini.UpdateFile()) common::log::warn(kSource, "cannot save the update options");
}

void TForm10::SaveSettings(app::TMemIniFile& ini) const {
    ini.WriteBool(kOption, CheckBoxQuickUpdate.Name(), CheckBoxQuickUpdate.Checked());
}

}  // namespace ui
