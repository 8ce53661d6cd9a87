// SPDX-FileCopyrightText: 2026 The SyncStatus developers
// SPDX-License-Identifier: Apache-2.0

#include "opensslprogram.h"

#include <custompluginmanager/secretkeysplit.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

// The program's exit statuses, as its --help has them.
constexpr int done = 0;
constexpr int wrongUsage = 1;
constexpr int failed = 2;

struct Outcome
{
    int status;
    QByteArray output;
    QByteArray error;
};

/// The key tool, run as by somebody who does not mind what others can read.
class KeyTool : public QProcess
{
public:
    explicit KeyTool(const QStringList &arguments)
    {
        setProgram(QStringLiteral(SYNCSTATUS_TEST_LOGKEY));
        setArguments(arguments);
    }

    Outcome outcome()
    {
        start();
        return finished();
    }

    Outcome finished()
    {
        if (!waitForFinished(120000) || exitStatus() != NormalExit)
            return {-1, {}, errorString().toLocal8Bit()};
        return {exitCode(), readAllStandardOutput(), readAllStandardError()};
    }

protected:
    void setupChildProcess() override { umask(0); }
};

Outcome run(const QStringList &arguments)
{
    return KeyTool(arguments).outcome();
}

unsigned modeOf(const QString &path)
{
    struct stat status = {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777U : ~0U;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aPairHas3072BitsUnlessAsked();
    void aPairHasTheBitsAskedFor();
    void thePrivateFileIsItsOwnersAloneFromItsFirstByte();
    void aKeyIsNotOverwritten_data();
    void aKeyIsNotOverwritten();
    void aKeyThatComesInTheMeantimeIsNotOverwritten_data();
    void aKeyThatComesInTheMeantimeIsNotOverwritten();
    void forceReplacesAPair();
    void whatCannotBeWrittenChangesNothing_data();
    void whatCannotBeWrittenChangesNothing();
    void piecesJoinToTheKeyAlone_data();
    void piecesJoinToTheKeyAlone();
    void oneKeyGivesOneSetOfPieces();
    void piecesGoToAFile();
    void whatIsNoPublicKeyIsNotSplit_data();
    void whatIsNoPublicKeyIsNotSplit();
    void aShortKeyIsWarnedAbout();
    void lostOutputIsAnError();
    void goodPiecesAreNamed();
    void badPiecesAreRefused_data();
    void badPiecesAreRefused();
    void wrongCommandLinesAreRefused_data();
    void wrongCommandLinesAreRefused();
    void helpTellsTheExitStatuses();

private:
    QString path(const char *name) const { return m_folder->filePath(QString::fromLatin1(name)); }
    QString write(const char *name, const QByteArray &content) const;
    QStringList names() const
    {
        return QDir(m_folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    Outcome generate(const QStringList &more) const;

    OpensslProgram m_openssl;
    RsaPair m_pair;
    QScopedPointer<QTemporaryDir> m_folder;
};

void TestLogKey::initTestCase()
{
    if (!OpensslProgram::exists())
        QSKIP("there is no openssl program to make keys and to be the other side");
    m_pair = m_openssl.rsaPair(2048);
}

void TestLogKey::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

void TestLogKey::cleanup()
{
    m_folder.reset();
}

QString TestLogKey::write(const char *name, const QByteArray &content) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", name);
    return file.fileName();
}

Outcome TestLogKey::generate(const QStringList &more) const
{
    return run(QStringList{QStringLiteral("generate"), QStringLiteral("--private"),
                           path("private.pem"), QStringLiteral("--public"), path("public.pem")} +
               more);
}

void TestLogKey::aPairHas3072BitsUnlessAsked()
{
    const Outcome outcome = generate({});
    QCOMPARE(outcome.error, QByteArray());
    QCOMPARE(outcome.output, QByteArray());
    QCOMPARE(outcome.status, done);
    QCOMPARE(names(), (QStringList{QStringLiteral("private.pem"), QStringLiteral("public.pem")}));
    QCOMPARE(modeOf(path("private.pem")), 0600U);
    QCOMPARE(modeOf(path("public.pem")), 0644U);

    const QByteArray privateKey = contentOf(path("private.pem"));
    const QByteArray publicKey = contentOf(path("public.pem"));
    QVERIFY(privateKey.startsWith("-----BEGIN PRIVATE KEY-----\n"));
    QVERIFY(publicKey.startsWith("-----BEGIN PUBLIC KEY-----\n"));
    const QByteArray block = m_openssl.encrypt("words", publicKey);
    QCOMPARE(block.size(), 3072 / 8);
    QCOMPARE(m_openssl.decrypt(block, privateKey), QByteArray("words"));
}

void TestLogKey::aPairHasTheBitsAskedFor()
{
    QCOMPARE(generate({QStringLiteral("--bits"), QStringLiteral("2048")}).status, done);
    const QByteArray block = m_openssl.encrypt("words", contentOf(path("public.pem")));
    QCOMPARE(block.size(), 2048 / 8);
    QCOMPARE(m_openssl.decrypt(block, contentOf(path("private.pem"))), QByteArray("words"));
}

void TestLogKey::thePrivateFileIsItsOwnersAloneFromItsFirstByte()
{
    // Also in place of a file that everybody could read.
    write("private.pem", "old");
    QVERIFY(QFile::setPermissions(path("private.pem"), QFile::Permissions(0x6666)));
    QCOMPARE(modeOf(path("private.pem")), 0666U);

    KeyTool tool({QStringLiteral("generate"), QStringLiteral("--force"), QStringLiteral("--bits"),
                  QStringLiteral("4096"), QStringLiteral("--private"), path("private.pem"),
                  QStringLiteral("--public"), path("public.pem")});
    tool.start();
    QVERIFY(tool.waitForStarted());
    // The files are made before the key, which takes a while; they may have no name yet.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(tool.processId()));
    QSet<QString> seen;
    while (!tool.waitForFinished(1)) {
        const QStringList open = descriptors.entryList(QDir::AllEntries | QDir::System);
        for (const QString &descriptor : open) {
            const QString link = descriptors.filePath(descriptor);
            struct stat status = {};
            if (!QFile::symLinkTarget(link).startsWith(m_folder->path() + QLatin1Char('/')) ||
                stat(QFile::encodeName(link).constData(), &status) != 0 || status.st_size > 0)
                continue;
            QCOMPARE(status.st_mode & 07777U, 0600U);
            seen += descriptor;
        }
    }
    QCOMPARE(seen.size(), 2);
    QCOMPARE(tool.exitCode(), done);
    QCOMPARE(modeOf(path("private.pem")), 0600U);
    QVERIFY(contentOf(path("private.pem")).startsWith("-----BEGIN PRIVATE KEY-----\n"));
}

void TestLogKey::aKeyIsNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("link");
    QTest::newRow("private") << QByteArray("private.pem") << false;
    QTest::newRow("public") << QByteArray("public.pem") << false;
    QTest::newRow("a private link that leads nowhere") << QByteArray("private.pem") << true;
    QTest::newRow("a public link that leads nowhere") << QByteArray("public.pem") << true;
}

void TestLogKey::aKeyIsNotOverwritten()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, link);
    const QString file = path(existing.constData());
    if (link)
        QVERIFY(QFile::link(path("nowhere"), file));
    else
        write(existing.constData(), "precious");

    const Outcome outcome = generate({});
    QCOMPARE(outcome.status, failed);
    QCOMPARE(outcome.error,
             "syncstatus-logkey: " + file.toUtf8() + ": exists already (--force replaces it)\n");
    QCOMPARE(names(), QStringList{QString::fromLatin1(existing)});
    if (!link)
        QCOMPARE(contentOf(file), QByteArray("precious"));
}

void TestLogKey::aKeyThatComesInTheMeantimeIsNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("private") << QByteArray("private.pem");
    QTest::newRow("public") << QByteArray("public.pem");
}

// The tool is held while it makes the key, after it has seen that both names are free.
void TestLogKey::aKeyThatComesInTheMeantimeIsNotOverwritten()
{
    QFETCH(QByteArray, name);
    KeyTool tool({QStringLiteral("generate"), QStringLiteral("--bits"), QStringLiteral("4096"),
                  QStringLiteral("--private"), path("private.pem"), QStringLiteral("--public"),
                  path("public.pem")});
    tool.start();
    QVERIFY(tool.waitForStarted());
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(tool.processId()));
    const auto filesOpen = [&] {
        int count = 0;
        const QStringList open = descriptors.entryList(QDir::AllEntries | QDir::System);
        for (const QString &descriptor : open)
            count += QFile::symLinkTarget(descriptors.filePath(descriptor))
                         .startsWith(m_folder->path() + QLatin1Char('/'));
        return count;
    };
    while (filesOpen() < 2)
        QVERIFY2(!tool.waitForFinished(1), "the key was made before it could be looked at");
    QCOMPARE(kill(pid_t(tool.processId()), SIGSTOP), 0);
    write(name.constData(), "precious");
    QCOMPARE(kill(pid_t(tool.processId()), SIGCONT), 0);

    const Outcome outcome = tool.finished();
    QCOMPARE(outcome.status, failed);
    QVERIFY2(
        outcome.error.startsWith("syncstatus-logkey: " + path(name.constData()).toUtf8() + ": "),
        outcome.error.constData());
    QCOMPARE(contentOf(path(name.constData())), QByteArray("precious"));
    QCOMPARE(names(), QStringList{QString::fromLatin1(name)});
}

void TestLogKey::forceReplacesAPair()
{
    write("private.pem", "old");
    write("public.pem", "old");
    const Outcome outcome =
        generate({QStringLiteral("--bits"), QStringLiteral("2048"), QStringLiteral("--force")});
    QCOMPARE(outcome.error, QByteArray());
    QCOMPARE(outcome.status, done);
    QCOMPARE(names(), (QStringList{QStringLiteral("private.pem"), QStringLiteral("public.pem")}));
    QCOMPARE(modeOf(path("private.pem")), 0600U);
    QCOMPARE(modeOf(path("public.pem")), 0644U);
    QCOMPARE(m_openssl.decrypt(m_openssl.encrypt("words", contentOf(path("public.pem"))),
                               contentOf(path("private.pem"))),
             QByteArray("words"));
}

void TestLogKey::whatCannotBeWrittenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("privateName");
    QTest::addColumn<QByteArray>("publicName");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray isDirectory = ": is a directory\n";
    const QByteArray isNowhere = ": No such file or directory\n";
    QTest::newRow("private is a directory")
        << QByteArray("folder") << QByteArray("public.pem") << "folder" + isDirectory;
    QTest::newRow("public is a directory")
        << QByteArray("private.pem") << QByteArray("folder") << "folder" + isDirectory;
    QTest::newRow("private in no directory")
        << QByteArray("none/private.pem") << QByteArray("public.pem")
        << "none/private.pem" + isNowhere;
    QTest::newRow("each in another that there is not")
        << QByteArray("none/key.pem") << QByteArray("neither/key.pem")
        << "none/key.pem" + isNowhere;
    QTest::newRow("public in no directory")
        << QByteArray("private.pem") << QByteArray("none/public.pem")
        << "none/public.pem" + isNowhere;
}

void TestLogKey::whatCannotBeWrittenChangesNothing()
{
    QFETCH(QByteArray, privateName);
    QFETCH(QByteArray, publicName);
    QFETCH(QByteArray, reason);
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("folder")));
    write("private.pem", "old private key");

    const Outcome outcome = run({QStringLiteral("generate"), QStringLiteral("--force"),
                                 QStringLiteral("--private"), path(privateName.constData()),
                                 QStringLiteral("--public"), path(publicName.constData())});
    QCOMPARE(outcome.status, failed);
    QCOMPARE(outcome.error, "syncstatus-logkey: " + m_folder->path().toUtf8() + '/' + reason);
    QCOMPARE(names(), (QStringList{QStringLiteral("folder"), QStringLiteral("private.pem")}));
    QCOMPARE(contentOf(path("private.pem")), QByteArray("old private key"));
}

void TestLogKey::piecesJoinToTheKeyAlone_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("SubjectPublicKeyInfo") << m_pair.publicSpki;
    QTest::newRow("PKCS#1") << m_pair.publicPkcs1;
    QTest::newRow("with text around it")
        << "BEGIN RSA PUBLIC KEY (not)\n" + m_pair.publicSpki + m_pair.privatePkcs8;
    QTest::newRow("with other line ends") << QByteArray(m_pair.publicSpki).replace("\n", "\r\n");
}

void TestLogKey::piecesJoinToTheKeyAlone()
{
    QFETCH(QByteArray, file);
    const Outcome outcome = run({QStringLiteral("split"), write("public.pem", file)});
    QCOMPARE(outcome.error, QByteArray());
    QCOMPARE(outcome.status, done);
    QVERIFY(outcome.output.endsWith('\n'));
    const QStringList pieces =
        QString::fromLatin1(outcome.output).chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(pieces.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(pieces.at(i).startsWith(QStringLiteral("3-%1-").arg(i + 1)));
    QCOMPARE(SecretkeySplit::recoverSecretKey(pieces), m_pair.publicSpki);
}

void TestLogKey::oneKeyGivesOneSetOfPieces()
{
    const QString spki = write("public.pem", m_pair.publicSpki);
    const QString pkcs1 = write("pkcs1.pem", m_pair.publicPkcs1);

    const QByteArray pieces = run({QStringLiteral("split"), spki}).output;
    QVERIFY(!pieces.isEmpty());
    QCOMPARE(run({QStringLiteral("split"), spki}).output, pieces);
    QCOMPARE(run({QStringLiteral("split"), pkcs1}).output, pieces);
}

void TestLogKey::piecesGoToAFile()
{
    const QString key = write("public.pem", m_pair.publicSpki);
    const QStringList command = {QStringLiteral("split"), QStringLiteral("--output"),
                                 path("pieces"), key};
    const Outcome outcome = run(command);
    QCOMPARE(outcome.status, done);
    QCOMPARE(outcome.output + outcome.error, QByteArray());
    QCOMPARE(modeOf(path("pieces")), 0644U);
    const QByteArray pieces = contentOf(path("pieces"));
    QCOMPARE(pieces.count('\n'), 3);

    const Outcome again = run(command);
    QCOMPARE(again.status, failed);
    QCOMPARE(again.error, "syncstatus-logkey: " + path("pieces").toUtf8() +
                              ": exists already (--force replaces it)\n");
    QCOMPARE(contentOf(path("pieces")), pieces);
    write("pieces", "old");
    QCOMPARE(run(command + QStringList{QStringLiteral("--force")}).status, done);
    QCOMPARE(contentOf(path("pieces")), pieces);
    QCOMPARE(names(), (QStringList{QStringLiteral("pieces"), QStringLiteral("public.pem")}));
}

void TestLogKey::whatIsNoPublicKeyIsNotSplit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("nothing") << QByteArray() << QByteArray("not a key in PEM form");
    QTest::newRow("words") << QByteArray("words") << QByteArray("not a key in PEM form");
    QTest::newRow("half a key") << m_pair.publicSpki.left(200)
                                << QByteArray("not a key in PEM form");
    QTest::newRow("a private key")
        << m_pair.privatePkcs8 << QByteArray("not a public key but a \"PRIVATE KEY\"\n");
    QTest::newRow("a PKCS#1 private key")
        << m_pair.privatePkcs1 << QByteArray("not a public key but a \"RSA PRIVATE KEY\"\n");
    QTest::newRow("a private key before the public one")
        << m_pair.privatePkcs8 + m_pair.publicSpki
        << QByteArray("not a public key but a \"PRIVATE KEY\"\n");
    QTest::newRow("an EC key") << m_openssl.ecPair().publicSpki << QByteArray("not an RSA key\n");
    QTest::newRow("a damaged key")
        << QByteArray("-----BEGIN PUBLIC KEY-----\nMAYCAQUCAQM=\n-----END PUBLIC KEY-----\n")
        << QByteArray("the public key is damaged: "); // and what OpenSSL says to it
    QTest::newRow("a damaged PKCS#1 key")
        << QByteArray("-----BEGIN RSA PUBLIC KEY-----\nd29yZHM=\n-----END RSA PUBLIC KEY-----\n")
        << QByteArray("the public key is damaged");
    QTest::newRow("more than a key")
        << QByteArray(
               "-----BEGIN RSA PUBLIC KEY-----\nMAYCAQUCAQMA\n-----END RSA PUBLIC KEY-----\n")
        << QByteArray("the public key is damaged\n");
    QTest::newRow("a large file") << QByteArray(1024 * 1024 + 1, '\n')
                                  << QByteArray("too long for a key\n");
}

void TestLogKey::whatIsNoPublicKeyIsNotSplit()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, reason);
    const QString file = write("file", content);
    const Outcome outcome =
        run({QStringLiteral("split"), QStringLiteral("--output"), path("pieces"), file});
    QCOMPARE(outcome.status, failed);
    QCOMPARE(outcome.output, QByteArray());
    QVERIFY2(outcome.error.startsWith("syncstatus-logkey: " + file.toUtf8() + ": " + reason),
             outcome.error.constData());
    QCOMPARE(outcome.error.count('\n'), 1);
    QCOMPARE(names(), QStringList{QStringLiteral("file")});

    const Outcome missing = run({QStringLiteral("split"), path("missing")});
    QCOMPARE(missing.status, failed);
    QCOMPARE(missing.error,
             "syncstatus-logkey: " + path("missing").toUtf8() + ": No such file or directory\n");
}

void TestLogKey::aShortKeyIsWarnedAbout()
{
    const QString key = write("public.pem", m_openssl.rsaPair(1024).publicSpki);
    const QByteArray warning =
        "syncstatus-logkey: warning: a key of 1024 bits can be broken; use 3072 or more\n";
    const Outcome splitting =
        run({QStringLiteral("split"), QStringLiteral("--output"), path("pieces"), key});
    QCOMPARE(splitting.status, done);
    QCOMPARE(splitting.error, warning);
    const Outcome checking = run({QStringLiteral("check"), path("pieces")});
    QCOMPARE(checking.status, done);
    QCOMPARE(checking.error, warning);
}

void TestLogKey::lostOutputIsAnError()
{
    KeyTool tool({QStringLiteral("split"), write("public.pem", m_pair.publicSpki)});
    tool.setStandardOutputFile(QStringLiteral("/dev/full"));
    const Outcome outcome = tool.outcome();
    QCOMPARE(outcome.status, failed);
    QCOMPARE(outcome.error,
             QByteArray("syncstatus-logkey: standard output: No space left on device\n"));
}

void TestLogKey::goodPiecesAreNamed()
{
    const QByteArray pieces =
        run({QStringLiteral("split"), write("public.pem", m_pair.publicSpki)}).output;
    const QByteArray der = m_openssl.run({QStringLiteral("pkey"), QStringLiteral("-pubin"),
                                          QStringLiteral("-outform"), QStringLiteral("DER")},
                                         m_pair.publicSpki);
    const QByteArray expected = "RSA public key of 2048 bits, SHA-256 " +
                                QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex() +
                                '\n';

    // What the library passes over or does not come to is no matter to it.
    const auto protectedBlock = [](const QByteArray &name) {
        return "-----BEGIN " + name + "-----\nProc-Type: 4,ENCRYPTED\n\nAAAA\n-----END " + name +
               "-----\n";
    };
    const QStringList among = SecretkeySplit::splitSecretKey(
        protectedBlock("THING") + m_pair.publicSpki + protectedBlock("PUBLIC KEY"), 3);

    // As the build takes them.
    const QByteArray crlf = QByteArray(pieces).replace("\n", "\r\n");
    for (const QByteArray &content : {pieces, pieces.chopped(1), crlf, crlf.chopped(2),
                                      among.join(QLatin1Char('\n')).toLatin1()}) {
        const Outcome outcome = run({QStringLiteral("check"), write("pieces", content)});
        QCOMPARE(outcome.error, QByteArray());
        QCOMPARE(outcome.output, expected);
        QCOMPARE(outcome.status, done);
    }
}

void TestLogKey::badPiecesAreRefused_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("reason");

    const auto split = [](const QByteArray &secret) {
        QByteArrayList lines;
        const QStringList pieces = SecretkeySplit::splitSecretKey(secret, 3);
        for (const QString &piece : pieces)
            lines += piece.toLatin1();
        return lines;
    };
    const QByteArrayList a = split(m_pair.publicSpki);
    const QByteArrayList b = split(m_pair.publicSpki.toUpper());
    const QByteArray noJoin =
        "the pieces do not join: one of them is damaged, doubled or from another split\n";
    const QByteArray count = "3 pieces are needed, one a line, but there are ";
    const QByteArray noKey = "the pieces join, but to no key: ";
    QByteArrayList damaged = a;
    damaged[1][20] = damaged.at(1).at(20) == '0' ? '1' : '0';
    QTest::newRow("from two splits") << QByteArrayList{a.at(0), b.at(1), b.at(2)} << noJoin;
    const QByteArray first = "line 1 does not begin with \"3-1-\"\n";
    QTest::newRow("doubled") << QByteArrayList{a.at(0), a.at(1), a.at(1)}
                             << QByteArray("line 3 does not begin with \"3-3-\"\n");
    QTest::newRow("in another order") << QByteArrayList{a.at(2), a.at(0), a.at(1)} << first;
    QTest::newRow("with blanks") << QByteArrayList{' ' + a.at(0), a.at(1), a.at(2)} << first;
    QTest::newRow("with blanks behind")
        << QByteArrayList{a.at(0) + ' ', a.at(1), a.at(2)} << noJoin;
    QTest::newRow("damaged") << damaged << noJoin;
    QTest::newRow("words") << QByteArrayList{"these", "are", "words"} << first;
    QTest::newRow("two") << QByteArrayList{a.at(0), a.at(1)} << count + "2 lines\n";
    QTest::newRow("four") << QByteArrayList{a.at(0), a.at(1), a.at(2), a.at(2)}
                          << count + "4 lines\n";
    QTest::newRow("an empty line")
        << QByteArrayList{a.at(0), "", a.at(1), a.at(2)} << count + "4 lines\n";
    const QByteArray nul("\0", 1);
    QTest::newRow("a NUL behind them")
        << QByteArrayList{a.at(0), a.at(1), a.at(2), nul} << count + "4 lines\n";
    QTest::newRow("a NUL in the last") << QByteArrayList{a.at(0), a.at(1), a.at(2) + nul} << noJoin;
    QTest::newRow("none") << QByteArrayList() << count + "0 lines\n";
    QTest::newRow("of no key") << split("words") << noKey + "not a public key in PEM form\n";
    const QByteArray privateKey = noKey + "a private key is among it";
    QTest::newRow("of a private key") << split(m_pair.privatePkcs8) << privateKey;
    QTest::newRow("of both keys") << split(m_pair.publicSpki + m_pair.privatePkcs8) << privateKey;
    QTest::newRow("of an EC key") << split(m_openssl.ecPair().publicSpki)
                                  << noKey + "not an RSA key\n";
    QTest::newRow("of half a key")
        << split(m_pair.publicSpki.left(200)) << noKey + "there is no whole \"PUBLIC KEY\"";
    // Where the library looks for the other form.
    QTest::newRow("of a key with the PKCS#1 marker in a comment")
        << split("not BEGIN RSA PUBLIC KEY\n" + m_pair.publicSpki)
        << noKey + "there is no whole \"RSA PUBLIC KEY\"";
    const auto pkcs1 = [](const QByteArray &numbers) {
        return "-----BEGIN RSA PUBLIC KEY-----\n" + QByteArray::fromHex(numbers).toBase64() +
               "\n-----END RSA PUBLIC KEY-----\n";
    };
    QTest::newRow("of a damaged key")
        << split(pkcs1("30060201050201")) << noKey + "the public key is damaged";
    // The modulus 0x7f7f7f7f7f7f7f7f7f7f7f, with the exponent 65537, has no room for a text.
    QTest::newRow("of a key of 11 bytes")
        << split(pkcs1("3012020b7f7f7f7f7f7f7f7f7f7f7f0203010001"))
        << noKey + "nothing can be encrypted with the key";
    QTest::newRow("of a key that is too long for OpenSSL")
        << split(pkcs1("3082080a02820801" + QByteArray(2049 * 2, '7') + "0203010001"))
        << noKey + "nothing can be encrypted with the key";
}

void TestLogKey::badPiecesAreRefused()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, reason);
    QByteArray content;
    for (const QByteArray &piece : qAsConst(pieces))
        content += piece + '\n';
    const QString file = write("pieces", content);
    const Outcome outcome = run({QStringLiteral("check"), file});
    QCOMPARE(outcome.status, failed);
    QCOMPARE(outcome.output, QByteArray());
    QVERIFY2(outcome.error.startsWith("syncstatus-logkey: " + file.toUtf8() + ": " + reason),
             outcome.error.constData());
    QCOMPARE(outcome.error.count('\n'), 1);

    const Outcome missing = run({QStringLiteral("check"), path("missing")});
    QCOMPARE(missing.status, failed);
    QCOMPARE(missing.error,
             "syncstatus-logkey: " + path("missing").toUtf8() + ": No such file or directory\n");
}

void TestLogKey::wrongCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");
    const auto row = [](const char *line, const char *reason) {
        QTest::newRow(line) << QString::fromLatin1(line).split(QLatin1Char(' '))
                            << QByteArray(reason);
    };
    QTest::newRow("nothing") << QStringList()
                             << QByteArray("Give a command: generate, split or check.");
    row("make", "There is no command \"make\".");
    row("generate", "generate needs --private and --public.");
    row("generate --private a", "generate needs --private and --public.");
    row("generate --private= --public=b", "generate needs --private and --public.");
    row("generate --private a --public a", "--private and --public are the same file.");
    row("generate --private a --public ./a", "--private and --public are the same file.");
    row("generate --private a --public b c", "generate takes nothing but options.");
    row("generate --private a --public b --bits 1024", "--bits takes a number from 2048 to 16384.");
    row("generate --private a --public b --bits 16385",
        "--bits takes a number from 2048 to 16384.");
    row("generate --private a --public b --bits many", "--bits takes a number from 2048 to 16384.");
    row("generate --private a --public b --output c", "generate takes no --output.");
    row("split", "split takes one argument, PUBLIC_KEY.");
    row("split a b", "split takes one argument, PUBLIC_KEY.");
    row("split --bits 2048 a", "split takes no --bits.");
    row("check", "check takes one argument, PIECES.");
    row("check --force a", "check takes no --force.");
    row("check --what a", "Unknown option 'what'.");
    row("split a --output", "Missing value after '--output'.");
}

void TestLogKey::wrongCommandLinesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);
    KeyTool tool(arguments);
    tool.setWorkingDirectory(m_folder->path());
    const Outcome outcome = tool.outcome();
    QCOMPARE(outcome.error, "syncstatus-logkey: " + reason + " (see --help)\n");
    QCOMPARE(outcome.output, QByteArray());
    QCOMPARE(outcome.status, wrongUsage);
    QCOMPARE(names(), QStringList());
}

void TestLogKey::helpTellsTheExitStatuses()
{
    const Outcome outcome = run({QStringLiteral("--help")});
    QCOMPARE(outcome.status, done);
    QCOMPARE(outcome.error, QByteArray());
    QVERIFY(outcome.output.contains("Exit status:\n  0  done\n  1  "));
    for (const char *word : {"generate", "split", "check", "--private <file>", "--public <file>",
                             "--bits <number>", "--force", "--output <file>"})
        QVERIFY2(outcome.output.contains(word), word);
    QVERIFY(run({QStringLiteral("--version")}).output.startsWith("syncstatus-logkey "));
}

QTEST_GUILESS_MAIN(TestLogKey)

#include "tst_logkey.moc"
