// Linked into a build of the real program for the end-to-end update test
// (never installed): its update site comes from the test through the
// environment, its version from a stamp the test writes into a copy of the
// program, and it plays the user who answers "Yes" to the update offer.
//
//   ORVELIN_TEST_UPDATE_SERVERS  the servers, separated by spaces
//   ORVELIN_TEST_UPDATE_CA       the certificate (PEM) to trust
//   ORVELIN_TEST_UPDATE_KEY      the release key, 64 hexadecimal digits
//
// On its standard output it tells the test "started <version> <executable>"
// once its event loop runs, and "box: <text>" for every message box, which
// it then answers (Yes where there is one, else the default button).
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "update/site.h"

// The stamp: the marker, then the version in the rest of the array, padded
// with NULs. Not const, so that the compiler reads it at run time rather
// than folding in what was built.
char orvelinUpdateTestStamp[64] = "orvelin-update-test-version:" ORVELIN_UPDATE_TEST_BUILT_VERSION;

namespace {

constexpr size_t kMarkerLength = sizeof("orvelin-update-test-version:") - 1;

std::string stampedVersion() {
    const volatile char* v = orvelinUpdateTestStamp + kMarkerLength;
    std::string version;
    for (size_t i = 0; i + kMarkerLength < sizeof orvelinUpdateTestStamp && v[i]; ++i) version += v[i];
    return version;
}

std::string executable() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void say(const std::string& line) {
    std::string oneLine = line;
    for (char& c : oneLine)
        if (c == '\n') c = '|';
    std::printf("%s\n", oneLine.c_str());
    std::fflush(stdout);
}

class User : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (!box) return false;
        say("box: " + box->text().toStdString());
        QMetaObject::invokeMethod(
            box,
            [box] {
                QAbstractButton* answer = box->button(QMessageBox::Yes);
                if (!answer) answer = box->defaultButton();
                if (answer) answer->click();
                else box->accept();
            },
            Qt::QueuedConnection);
        return false;
    }
};

void startUser() {
    qApp->installEventFilter(new User(qApp));
    QMetaObject::invokeMethod(
        qApp, [] { say("started " + stampedVersion() + " " + executable()); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startUser)

namespace update {

TUpdateSite ThisBuildsUpdateSite() {
    TUpdateSite site;
    if (const char* servers = std::getenv("ORVELIN_TEST_UPDATE_SERVERS")) {
        std::istringstream words(servers);
        for (std::string s; words >> s;) site.servers.push_back(s);
    }
    if (const char* ca = std::getenv("ORVELIN_TEST_UPDATE_CA")) site.caFile = ca;
    // Without a key nothing is ever accepted.
    if (const char* key = std::getenv("ORVELIN_TEST_UPDATE_KEY"); key && std::strlen(key) == 2 * site.publicKey.size())
        for (size_t i = 0; i < site.publicKey.size(); ++i)
            site.publicKey[i] = static_cast<uint8_t>(std::stoi(std::string(key + 2 * i, 2), nullptr, 16));
    site.version = stampedVersion();
    return site;
}

}  // namespace update
