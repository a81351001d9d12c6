// The update window: the installed and the server's version, the check on a
// worker, the download with its progress and cancel, and what follows a
// verified download (the portable switch and a restart, or the package
// handed to the desktop's installer). Also the background check at start.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/controls.h"
#include "kit/form.h"
#include "kit/menu.h"
#include "platform/launcher.h"
#include "platform/system.h"
#include "update/updater.h"

namespace app {
class TMemIniFile;
class TPaths;
}  // namespace app

namespace ui {

class TForm10 : public TForm {
public:
    TForm10(TApplication& app, platform::System& system, const app::TPaths& paths);
    ~TForm10() override;

    TLabel LabelUpDate{this, "LabelUpDate", "Проверка обновления..."};
    TLabel LabelLocalTitle{this, "LabelLocalTitle", "Версия на компьютере:"};
    TLabel LabelLocalVersion{this, "LabelLocalVersion"};
    TLabel LabelServerTitle{this, "LabelServerTitle", "Версия на сервере:"};
    TLabel LabelServerVersion{this, "LabelServerVersion"};
    TGroupBox GroupBoxOption{this, "GroupBoxOption"};
    TCheckBox CheckBoxQuickUpdate{&GroupBoxOption, "CheckBoxQuickUpdate", "Быстрое"};
    TCheckBox CheckBoxForceUpdate{&GroupBoxOption, "CheckBoxForceUpdate", "Принудительное"};
    TCheckBox CheckBoxAutoCheck{&GroupBoxOption, "CheckBoxAutoCheck", "Проверять при запуске"};
    TProgressBar ProgressBarUpdate{this, "ProgressBarUpdate"};
    TButton ButtonDownload{this, "ButtonDownload", "Скачать"};
    TButton ButtonClose{this, "ButtonClose", "Закрыть"};

    TPopupMenu PopupMenuLanguage{this, "PopupMenuLanguage"};
    TMenuItem LangNoDownload{this, "LangNoDownload", "Файлы обновления не загружены!"};
    TMenuItem LangDownloadComplet{this, "LangDownloadComplet", "Файлы обновления загружены!"};
    TMenuItem LangNoUpdate{this, "LangNoUpdate", "Нет обновления"};
    TMenuItem LangServerVersion{this, "LangServerVersion", "Версия на сервере:"};
    TMenuItem LangVersionComputer{this, "LangVersionComputer", "Версия на компьютере:"};
    TMenuItem LangUpdateAvailable{this, "LangUpdateAvailable", "Доступно обновление"};
    TMenuItem LangDownload{this, "LangDownload", "Скачать"};
    TMenuItem LangCancel{this, "LangCancel", "Отмена"};
    TMenuItem LangUpdateNow{this, "LangUpdateNow", "Хотите обновить приложение сейчас?"};
    TMenuItem LangYes{this, "LangYes", "Да"};
    TMenuItem LangNo{this, "LangNo", "Нет"};
    TMenuItem LangCheckUpdate{this, "LangCheckUpdate", "Проверка обновления..."};
    TMenuItem LangFailedCheckUpdates{this, "LangFailedCheckUpdates", "Не удалось проверить обновления"};
    TMenuItem LangConnectionError{this, "LangConnectionError", "Ошибка соединения"};
    // Why a downloaded package was refused (it is deleted each time).
    TMenuItem LangError{this, "LangError", "Ошибка!"};
    TMenuItem LangNoSignature{this, "LangNoSignature", "Обновление отклонено: у пакета нет подписи."};
    TMenuItem LangBadSignature{this, "LangBadSignature", "Обновление отклонено: подпись пакета неверна."};
    TMenuItem LangWrongPackage{this, "LangWrongPackage", "Обновление отклонено: подпись относится к другому пакету."};
    TMenuItem LangOtherArchitecture{this, "LangOtherArchitecture",
                                    "Обновление отклонено: пакет собран для другой архитектуры."};
    TMenuItem LangDowngrade{this, "LangDowngrade", "Обновление отклонено: версия пакета старше установленной."};
    TMenuItem LangTruncated{this, "LangTruncated", "Обновление отклонено: пакет загружен не полностью."};
    TMenuItem LangDamaged{this, "LangDamaged", "Обновление отклонено: пакет повреждён."};
    TMenuItem LangSwitchFailed{this, "LangSwitchFailed",
                               "Не удалось заменить программу новой версией; установлена прежняя версия."};
    TMenuItem LangNotAVersion{this, "LangNotAVersion",
                              "Обновление отклонено: версия на сервере состоит не только из чисел и точек."};
    TMenuItem LangOpenFailed{this, "LangOpenFailed", "Не удалось передать пакет установщику. Пакет сохранён здесь:"};

    // Where and how the window asks: what this build was made with (see
    // update/site.h); tests point it at their own server, certificate and key.
    struct TUpdateSettings {
        std::vector<std::string> Servers;
        update::THttpOptions Check;     // the version query: 3 s to connect, 5 s of silence
        update::THttpOptions Download;  // the package: no bound on the whole transfer
        update::TPublicKey PublicKey{};
        std::string Architecture = update::ThisArchitecture();
        std::string Version;  // this copy's version, when the build says it; else the executable's
        TUpdateSettings();
    } Settings;
    // The desktop's installer and the restart (none: a verified package
    // stays where it landed).
    platform::Launcher* LauncherService = nullptr;
    // Ends the program after a portable switch, the way the main window's
    // close does (the settings are saved into the new program's folder).
    std::function<void()> CloseProgram;

    // The window's state, for the front end and the tests.
    bool AbortUpdate = false;
    bool UpdateAvailable = false;
    bool Checking() const { return checking_; }
    bool Downloading() const { return downloading_; }
    int Compare() const { return compare_; }
    const std::string& ServerVersion() const { return serverVersion_; }
    const std::string& InstalledVersion() const { return installed_; }

    // Reads CheckBoxAutoCheck and, when ticked, starts the background check.
    void FormCreate();
    void CheckForUpdatesInBackground();
    void FormShow();
    void QuickStartUpdate();
    void ButtonDownloadClick();
    void CheckBoxForceUpdateClick();
    void FormClose();
    // Waits until the workers have ended; what they posted is then queued.
    void WaitForWorkers();

    // CheckBoxQuickUpdate, written with the main window's keys.
    void SaveSettings(app::TMemIniFile& ini) const;

private:
    struct TLink {
        std::atomic<bool> stop{false};
        bool cancelled = false;  // UI thread only: posts arriving later are void
    };
    void startCheck();
    void checkDone(const update::TServerAnswer& answer);
    void startDownload();
    void downloadDone(const update::TDownloadResult& result, bool switched, const std::string& switchError,
                      const std::string& executable);
    void refuse(const std::string& text);
    void cancelDownload();
    void restoreControls();
    std::string refusalText(update::TPackageVerdict verdict);
    void post(const std::shared_ptr<TLink>& link, std::function<void()> f);
    void join(std::thread& t);

    platform::System& system_;
    const app::TPaths& paths_;
    std::string installed_;
    bool quickStart_ = false;
    bool checking_ = false, downloading_ = false;
    int compare_ = 0;
    std::string serverVersion_, folder_;
    std::shared_ptr<TLink> checkLink_, downloadLink_, backgroundLink_;
    std::thread checkThread_, downloadThread_, backgroundThread_;
};

}  // namespace ui
