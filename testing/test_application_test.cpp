#include "test_registry.h"

#include <QApplication>
#include <QFileDialog>

// The program runs as a widgets application (the desktop's file dialogs are widgets); tests get
// the same, or code that opens a dialog aborts the whole test process.
class TestApplicationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void widgetsCanBeShown()
    {
        QFileDialog dialog(nullptr, QStringLiteral("选择要扫描的文件夹"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.reject();
        QVERIFY(!dialog.isVisible());
    }
};

WRENLY_TEST(TestApplicationTest)
#include "test_application_test.moc"
