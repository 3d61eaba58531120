/*
 * Starts the client: builds the Qt application, installs Qt's translation for the system locale,
 * and returns 0 after a notice when a window with the main title already exists. Otherwise it
 * creates the main window and four other forms, publishes each through a global pointer, and runs
 * the event loop until the main window's Closed signal quits it.
 */
#include "Pellucan.h"

#include "Application.h"
#include "SystemTexts.h"
#include "UnitCommon.h"
#include "UnitDlgHelpSend.h"
#include "UnitMain.h"
#include "UnitRegist.h"
#include "UnitResetpwd.h"
#include "UnitSingleInstance.h"
#include "UnitTrain.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

TFormMain* FormMain = nullptr;
TFormTrain* FormTrain = nullptr;
TdllgHelpSend* dllgHelpSend = nullptr;
TFormRegist* FormRegist = nullptr;
TFormResetpwd* FormResetpwd = nullptr;

// Runs before this process builds its own main window, so the title search cannot find itself.
bool ReportRunningInstance() {
    if (!FindWindowByTitle(MainWindowTitle))
        return false;
    ShowMsg("提示",
            "已经运行了一个客户端程序实例！\r\n不能超过1个客户端实例。本次运行的程序将退出。");
    return true;
}

int ProgramMain(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own dialogs and buttons speak the desktop's language, as the system's do.
    const auto qtTranslation = platform::InstallQtTranslation(QLocale::system());
    if (ReportRunningInstance())
        return 0;
    // The main window alone decides when the program ends, whatever else is open.
    application.setQuitOnLastWindowClosed(false);
    auto mainWindow = std::make_unique<TFormMain>();
    FormMain = mainWindow.get();
    // Queued: quit arrives only after the close event that emits Closed has been handled.
    QObject::connect(FormMain, &TFormMain::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    auto train = std::make_unique<TFormTrain>();
    FormTrain = train.get();
    auto helpSend = std::make_unique<TdllgHelpSend>();
    dllgHelpSend = helpSend.get();
    auto regist = std::make_unique<TFormRegist>();
    FormRegist = regist.get();
    auto resetpwd = std::make_unique<TFormResetpwd>();
    FormResetpwd = resetpwd.get();

    FormMain->show();
    const int exitCode = application.exec();

    // The globals become null before the forms are destroyed at return, so none points at a
    // destroyed form.
    FormMain = nullptr;
    FormTrain = nullptr;
    dllgHelpSend = nullptr;
    FormRegist = nullptr;
    FormResetpwd = nullptr;
    return exitCode;
}
