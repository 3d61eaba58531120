// The language of the dialogs and buttons that Qt draws in place of the system's.
#include "SystemTexts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QString QtTranslations() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// German words under the Chinese name, pushed into the program folder, which is the current
// folder too: where a search beside the program, or a relative one, would find them first.
class PushedTranslation {
public:
    PushedTranslation()
        : FPath(QCoreApplication::applicationDirPath() + QStringLiteral("/qtbase_zh_CN.qm")),
          FSavedCurrent(QDir::currentPath()) {
        QFile::remove(FPath);
        FCopied = QFile::copy(QtTranslations() + QStringLiteral("/qtbase_de.qm"), FPath);
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }
    ~PushedTranslation() {
        QDir::setCurrent(FSavedCurrent);
        QFile::remove(FPath);
    }
    bool Copied() const { return FCopied; }

private:
    QString FPath;
    QString FSavedCurrent;
    bool FCopied = false;
};

// What the file-open dialog and a box's button say: look-in, file name and file type labels,
// the open and cancel buttons, then the box's OK.
QString DialogWords() {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QStringList words;
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        words << dialog.findChild<QLabel*>(QLatin1String(label))->text();
    words << buttons->button(QDialogButtonBox::Open)->text()
          << buttons->button(QDialogButtonBox::Cancel)->text();
    dialog.close();
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    words << box.button(QMessageBox::Ok)->text();
    return words.join(u'|');
}

TEST(QtTranslation, DialogsSpeakTheLocalesLanguageFromQtsFolderOnly) {
    ASSERT_TRUE(QFile::exists(QtTranslations() + QStringLiteral("/qtbase_zh_CN.qm")))
        << "Qt's translations are missing: scripts/install-deps.sh installs them";
    PushedTranslation pushed;
    ASSERT_TRUE(pushed.Copied());
    const struct {
        QLocale Locale;
        QString Words;
    } rows[] = {
        {QLocale(QLocale::Chinese, QLocale::China),
         QStringLiteral(u"查找范围：|文件名称(&N)：|文件类型：|打开(&O)|取消|确定")},
        {QLocale::c(), QStringLiteral("Look in:|File &name:|Files of type:|&Open|Cancel|OK")},
    };
    for (const auto& row : rows) {
        const auto translation = platform::InstallQtTranslation(row.Locale);
        EXPECT_EQ(DialogWords().toStdString(), row.Words.toStdString())
            << row.Locale.name().toStdString();
    }
}

} // namespace
