#include "platform/Signals.h"

#include <QCoreApplication>
#include <QtTest>
#include <csignal>

// SIGTERM and SIGINT reach the GUI thread as a normal call, so the window can
// close the way the user closes it.
class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void terminationSignalsCallTheHandler_data();
    void terminationSignalsCallTheHandler();
};

void TestSignals::terminationSignalsCallTheHandler_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSignals::terminationSignalsCallTheHandler()
{
    QFETCH(int, signal);
    static int calls = 0;
    static bool installed = false;
    if (!installed) {
        InstallTerminationHandler([] { ++calls; });
        installed = true;
    }
    const int before = calls;
    QVERIFY(::raise(signal) == 0);
    QTRY_COMPARE(calls, before + 1);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
