/*
 * Tests the action log: the text of one line from ActionLogLine, appending through AppendActionLog
 * into a given folder, rotation to a ".1" file, the single failure report per run through
 * ActionLogFailureHook, and appends from two processes at once. A line holds six tab-separated
 * fields: time, user, action, target, result and detail, as the expected strings of lineFields
 * spell out.
 */
#include "platform/Process.h"
#include "util/ActionLog.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class TestActionLog : public QObject {
    Q_OBJECT
private slots:
    void lineFields_data();
    void lineFields();
    void appendsUtf8LinesWithTheRunningUser();
    void rotatesPastTheSizeLimit();
    void failureIsReportedOncePerRun();
    void twoProcessesLoseNoLine();
};

void TestActionLog::lineFields_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("2026-03-04 05:06:07\tanna\t");
    QTest::newRow("plain") << QStringLiteral("DB löschen") << QStringLiteral("ok")
                           << head + QStringLiteral("DB löschen\tPC01\terledigt\tok");
    // A tab inside the action becomes one blank and the "\r\n" in the detail becomes two, so the
    // six fields stay apart; ">" passes through unchanged.
    QTest::newRow("tab and breaks become blanks")
        << QStringLiteral("DB\tOberfläche > Flex") << QStringLiteral("a\r\nb")
        << head + QStringLiteral("DB Oberfläche > Flex\tPC01\terledigt\ta  b");
}

void TestActionLog::lineFields()
{
    QFETCH(QString, action);
    QFETCH(QString, detail);
    QFETCH(QString, expected);
    // A fixed time makes the timestamp match the "2026-03-04 05:06:07" head exactly.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(ActionLogLine(when, QStringLiteral("anna"), action, QStringLiteral("PC01"), ResultDone, detail), expected);
}

void TestActionLog::appendsUtf8LinesWithTheRunningUser()
{
    QTemporaryDir dir;
    QVERIFY(AppendActionLog(QStringLiteral("DB löschen"), QStringLiteral("Schule"), ResultStarted, {}, dir.path()));
    QVERIFY(AppendActionLog(QStringLiteral("DB löschen"), QStringLiteral("Schule"), ResultDone, {}, dir.path()));
    QFile f(dir.filePath(ActionLogFileName));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, so two appends give exactly
    // two lines.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList fields = lines.at(1).split(QLatin1Char('\t'));
    // With an empty detail the last field is empty but still counted, giving six.
    QCOMPARE(fields.size(), 6);
    QVERIFY(QDateTime::fromString(fields.at(0), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QCOMPARE(fields.at(1), RunningUserName());
    QCOMPARE(fields.at(2), QStringLiteral("DB löschen"));
    QCOMPARE(fields.at(4), ResultDone);
}

void TestActionLog::rotatesPastTheSizeLimit()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(ActionLogFileName);
    QFile old(log + QStringLiteral(".1"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older rotation\n");
    old.close();
    QFile full(log);
    QVERIFY(full.open(QIODevice::WriteOnly));
    // A log of exactly ActionLogRotateBytes is already enough to make the next append rotate.
    QVERIFY(full.resize(ActionLogRotateBytes));
    full.close();

    QVERIFY(AppendActionLog(QStringLiteral("sperren"), QStringLiteral("PC02"), ResultDone, {}, dir.path()));
    // The ".1" file now has the full log's size, so the earlier "older rotation" file was
    // replaced, not kept or extended.
    QCOMPARE(QFileInfo(log + QStringLiteral(".1")).size(), ActionLogRotateBytes);
    QFile fresh(log);
    QVERIFY(fresh.open(QIODevice::ReadOnly));
    const QByteArray text = fresh.readAll();
    QCOMPARE(text.count('\n'), 1);
    QVERIFY(text.contains("\tPC02\terledigt\t"));
}

void TestActionLog::failureIsReportedOncePerRun()
{
    QTemporaryDir dir;
    // A folder where the log should be: it cannot be opened for writing.
    QVERIFY(QDir(dir.path()).mkdir(ActionLogFileName));
    QStringList messages;
    ActionLogFailureHook = [&messages](const QString &m) { messages << m; };
    // Clears the once-per-run flag before the case, and again after it with the hook removed, so
    // no other case inherits that state.
    ResetActionLogFailure();
    QVERIFY(!AppendActionLog(QStringLiteral("sperren"), QStringLiteral("PC01"), ResultDone, {}, dir.path()));
    QVERIFY(!AppendActionLog(QStringLiteral("sperren"), QStringLiteral("PC02"), ResultDone, {}, dir.path()));
    ActionLogFailureHook = nullptr;
    ResetActionLogFailure();
    // Two failed appends, one message, and it names the log file.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(ActionLogFileName));
}

void TestActionLog::twoProcessesLoseNoLine()
{
    QTemporaryDir dir;
    const int perWriter = 300;
    // Parent and child each append 300 lines to the same file; 600 newlines with exactly 300 child
    // lines show no append was lost or merged. The child leaves through _exit so it does not run
    // the test framework's exit code.
    const pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < perWriter; ++i)
            AppendActionLog(QStringLiteral("child"), QString::number(i), ResultDone, {}, dir.path());
        _exit(0);
    }
    for (int i = 0; i < perWriter; ++i)
        AppendActionLog(QStringLiteral("parent"), QString::number(i), ResultDone, {}, dir.path());
    int status = 0;
    waitpid(child, &status, 0);
    QFile f(dir.filePath(ActionLogFileName));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QCOMPARE(text.count('\n'), 2 * perWriter);
    QCOMPARE(text.count("\tchild\t"), perWriter);
}

QTEST_GUILESS_MAIN(TestActionLog)
#include "tst_actionlog.moc"
