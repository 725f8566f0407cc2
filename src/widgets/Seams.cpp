/*
 * Provides the real implementations of three replaceable services: message boxes, file and folder
 * dialogs, and desktop actions. Each instance() returns the object set through setInstance if
 * there is one, and otherwise a built-in object created on first use. Slot keeps both per
 * interface in function-local statics, so the replacement and the built-in object live for the
 * whole run.
 */
#include "widgets/Seams.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace {

class RealMessages final : public Messages {
public:
    // Shows a modal box with no icon and only an OK button, and waits until it is closed.
    void MsgBox(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pellwick"), text, QMessageBox::Ok);
        box.exec();
    }
};

class RealFileDialogs final : public FileDialogs {
public:
    // The filters are joined with ";;", the separator Qt's filter string expects. Cancelling gives
    // an empty string.
    QString openFile(QWidget* parent, const QString& startFolder,
                     const QStringList& nameFilters) override {
        return QFileDialog::getOpenFileName(parent, QString(), startFolder,
                                            nameFilters.join(QStringLiteral(";;")));
    }
    QString saveAs(QWidget* parent, const QString& startFolder, const QString& title,
                   const QString& suggestedName, const QStringList& nameFilters) override {
        QFileDialog dialog(parent, title, startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(nameFilters);
        // When the user types a name without a suffix, the dialog appends ".pwk".
        dialog.setDefaultSuffix(QStringLiteral("pwk"));
        dialog.selectFile(suggestedName);
        // Both cancelling and an empty selection give an empty string.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }
    QString selectFolder(QWidget* parent, const QString& startFolder,
                         const FolderPrompt& texts) override {
        QFileDialog dialog(parent, texts.title, startFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The prompt and the button caption only show in Qt's own dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setLabelText(QFileDialog::LookIn, texts.prompt);
        dialog.setLabelText(QFileDialog::Accept, texts.acceptCaption);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }
};

class RealDesktop final : public Desktop {
public:
    static constexpr int RevealTimeoutMs = 3000;

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool openFolder(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    // Asks the file manager over the session bus to show the item. With no session bus, it opens
    // the item's folder at once and returns that result. Otherwise it returns true as soon as the
    // request is sent, whatever the answer turns out to be.
    bool revealItem(const QString& path) override {
        const QString parent = QFileInfo(path).absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return openFolder(parent);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URIs and a startup id, which is left empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // The answer comes later; the event loop goes on meanwhile. No file manager, an
        // error or no answer in time: the parent folder is opened instead.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, RevealTimeoutMs));
        // Capturing this is fine, because the built-in object is a function-local static that
        // outlives any pending call. The watcher deletes itself once the answer or the timeout
        // arrives.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, parent](QDBusPendingCallWatcher* finished) {
                             if (finished->isError())
                                 openFolder(parent);
                             finished->deleteLater();
                         });
        return true;
    }
    bool restartApplication(const QStringList& documents) override {
        // A fresh start: the documents this run has open are not handed over again, only
        // those it took and has not opened yet. The marker makes it wait for this instance
        // to end rather than hand its start-up to it.
        QProcess process;
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(documents);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(Desktop::RestartVariable), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        // startDetached lets the new process outlive this one and returns whether it started.
        return process.startDetached();
    }
};

// The pointer given to setInstance is not owned, so the caller must keep it alive while it is set.
// Setting nullptr restores the built-in object.
template <typename Interface, typename Real> struct Slot {
    static Interface*& replacement() {
        static Interface* current = nullptr;
        return current;
    }
    static Interface& get() {
        // Constructed on the first call to get(), even while a replacement is set.
        static Real real;
        Interface* current = replacement();
        return current ? *current : real;
    }
};

} // namespace

Messages& Messages::instance() {
    return Slot<Messages, RealMessages>::get();
}
void Messages::setInstance(Messages* r) {
    Slot<Messages, RealMessages>::replacement() = r;
}

FileDialogs& FileDialogs::instance() {
    return Slot<FileDialogs, RealFileDialogs>::get();
}
void FileDialogs::setInstance(FileDialogs* r) {
    Slot<FileDialogs, RealFileDialogs>::replacement() = r;
}

Desktop& Desktop::instance() {
    return Slot<Desktop, RealDesktop>::get();
}
void Desktop::setInstance(Desktop* r) {
    Slot<Desktop, RealDesktop>::replacement() = r;
}
