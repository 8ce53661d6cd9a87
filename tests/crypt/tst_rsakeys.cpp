// SPDX-FileCopyrightText: 2026 The SyncStatus developers
// SPDX-License-Identifier: Apache-2.0

#include "logcapture.h"
#include "opensslprogram.h"
#include "rsaoperations.h"
#include "testprogram.h"

#include <QtTest>

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ui.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

QByteArray pem(const QByteArray &name, const QByteArray &der)
{
    return "-----BEGIN " + name + "-----\n" + der.toBase64() + "\n-----END " + name + "-----\n";
}

/// A PKCS#1 public key with the given modulus, whatever it is good for; both shorter than 128
/// bytes.
QByteArray publicKeyOf(const QByteArray &modulus)
{
    const auto number = [](const QByteArray &bytes) {
        return QByteArray(1, '\x02') + char(bytes.size()) + bytes;
    };
    const QByteArray numbers = number(modulus) + number(QByteArray("\x01\x00\x01", 3));
    return pem("RSA PUBLIC KEY", QByteArray(1, '\x30') + char(numbers.size()) + numbers);
}

/// As long as it lives, OpenSSL's own way of asking somebody is replaced by one that counts.
class QuestionCounter
{
public:
    QuestionCounter() : m_method(UI_create_method("counts"))
    {
        UI_method_set_opener(m_method, [](UI *) {
            ++questions;
            return 0;
        });
        UI_set_default_method(m_method);
        questions = 0;
    }
    ~QuestionCounter()
    {
        UI_set_default_method(nullptr);
        UI_destroy_method(m_method);
    }
    Q_DISABLE_COPY(QuestionCounter)

    static int questions;

private:
    UI_METHOD *m_method;
};

int QuestionCounter::questions = 0;

} // namespace

/// Which key texts the operations take.
class TestRsaKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void keysThatAreNoneGiveNothing_data();
    void keysThatAreNoneGiveNothing();
    void truncatedKeysGiveNothing();
    void garbledKeysDoNoHarm();
    void whatComesBeforeAKeyDoesNotHideIt_data();
    void whatComesBeforeAKeyDoesNotHideIt();
    void theMarkerDecidesTheFormWhereverItStands_data();
    void theMarkerDecidesTheFormWhereverItStands();
    void aModulusWithoutRoomForTextGivesNothing_data();
    void aModulusWithoutRoomForTextGivesNothing();
    void aModulusWithRoomForAByteIsEnough();
    void anRsaPssKeyWorksWhereOpensslReadsIt();
    void nobodyIsAskedForAPassphrase_data();
    void nobodyIsAskedForAPassphrase();
    void aProtectedKeyIsRefusedAtOnce_data();
    void aProtectedKeyIsRefusedAtOnce();

private:
    OpensslProgram m_openssl;
    LogCapture m_log;
};

void TestRsaKeys::initTestCase()
{
    if (!OpensslProgram::exists())
        QSKIP("there is no openssl program to make keys and to be the other side");
}

void TestRsaKeys::cleanup()
{
    QCOMPARE(m_log.takeLines(), QStringList());
}

void TestRsaKeys::keysThatAreNoneGiveNothing_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("isPrivate");

    const RsaPair pair = m_openssl.rsaPair(1024);
    const RsaPair ec = m_openssl.ecPair();
    QVERIFY(!ec.privatePkcs8.isEmpty() && !ec.publicSpki.isEmpty());
    const QByteArray spkiBody =
        QByteArray(pair.publicSpki).replace("BEGIN PUBLIC KEY", "@").replace("END PUBLIC KEY", "@");
    QTest::newRow("PKCS#1 public key") << pair.publicPkcs1 << true << false;
    QTest::newRow("SubjectPublicKeyInfo") << pair.publicSpki << true << false;
    QTest::newRow("PKCS#1 private key") << pair.privatePkcs1 << false << true;
    QTest::newRow("PKCS#8 private key") << pair.privatePkcs8 << false << true;
    QTest::newRow("null") << QByteArray() << false << false;
    QTest::newRow("empty") << QByteArray("") << false << false;
    QTest::newRow("NUL") << QByteArray(1, '\0') << false << false;
    QTest::newRow("words") << QByteArray("no key") << false << false;
    QTest::newRow("one marker alone") << QByteArray("BEGIN PUBLIC KEY") << false << false;
    QTest::newRow("the other alone") << QByteArray("BEGIN RSA PUBLIC KEY") << false << false;
    QTest::newRow("no body") << pem("PUBLIC KEY", QByteArray()) << false << false;
    QTest::newRow("no body, PKCS#1") << pem("RSA PUBLIC KEY", QByteArray()) << false << false;
    QTest::newRow("no body, private") << pem("PRIVATE KEY", QByteArray()) << false << false;
    QTest::newRow("body that is no DER") << pem("PUBLIC KEY", "words") << false << false;
    QTest::newRow("PKCS#1 body that is no DER") << pem("RSA PUBLIC KEY", "words") << false << false;
    QTest::newRow("private body that is no DER") << pem("PRIVATE KEY", "words") << false << false;
    QTest::newRow("private PKCS#1 body that is no DER")
        << pem("RSA PRIVATE KEY", "words") << false << false;
    QTest::newRow("SubjectPublicKeyInfo named PKCS#1")
        << QByteArray(pair.publicSpki).replace("PUBLIC KEY", "RSA PUBLIC KEY") << false << false;
    QTest::newRow("PKCS#1 named SubjectPublicKeyInfo")
        << QByteArray(pair.publicPkcs1).replace("RSA PUBLIC KEY", "PUBLIC KEY") << false << false;
    QTest::newRow("neither marker") << spkiBody << false << false;
    QTest::newRow("marker in lower case")
        << QByteArray(pair.publicSpki).replace("PUBLIC KEY", "public key") << false << false;
    QTest::newRow("EC public key") << ec.publicSpki << false << false;
    QTest::newRow("EC private key") << ec.privatePkcs8 << false << false;
    QTest::newRow("EC public key named PKCS#1")
        << QByteArray(ec.publicSpki).replace("PUBLIC KEY", "RSA PUBLIC KEY") << false << false;
    QTest::newRow("EC private key named PKCS#1")
        << QByteArray(ec.privatePkcs8).replace("PRIVATE KEY", "RSA PRIVATE KEY") << false << false;
}

void TestRsaKeys::keysThatAreNoneGiveNothing()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, isPublic);
    QFETCH(bool, isPrivate);
    const RsaPair pair = m_openssl.rsaPair(1024);

    QCOMPARE(encrypt("words", key).isEmpty(), !isPublic);
    QCOMPARE(recover(m_openssl.sign("words", pair.privatePkcs8), key),
             isPublic ? QByteArray("words") : QByteArray());
    QCOMPARE(decrypt(encrypt("words", pair.publicSpki), key),
             isPrivate ? QByteArray("words") : QByteArray());
}

void TestRsaKeys::truncatedKeysGiveNothing()
{
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray signedBlock = m_openssl.sign("words", pair.privatePkcs8);
    const QByteArray ciphertext = encrypt("words", pair.publicSpki);
    for (const QByteArray &key :
         {pair.publicSpki, pair.publicPkcs1, pair.privatePkcs8, pair.privatePkcs1}) {
        // The closing line may lose its newline and no more.
        const int complete = key.size() - 1;
        QVERIFY(!encrypt("words", key.left(complete)).isEmpty() ||
                !decrypt(ciphertext, key.left(complete)).isEmpty());
        for (int size = 0; size < complete; ++size) {
            QCOMPARE(encrypt("words", key.left(size)), QByteArray());
            QCOMPARE(recover(signedBlock, key.left(size)), QByteArray());
            QCOMPARE(decrypt(ciphertext, key.left(size)), QByteArray());
        }
    }
}

// Some garbled keys are still keys, only others; what matters is that the operations come back.
void TestRsaKeys::garbledKeysDoNoHarm()
{
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray signedBlock = m_openssl.sign("words", pair.privatePkcs8);
    int refused = 0;
    for (const QByteArray &key : {pair.publicSpki, pair.publicPkcs1}) {
        for (int i = 0; i < key.size(); ++i) {
            for (const char c : {'A', '/', '=', '-', '\n', '\0'}) {
                QByteArray garbled = key;
                garbled[i] = c;
                const QByteArray ciphertext = encrypt("words", garbled);
                QVERIFY(ciphertext.size() <= 256);
                refused += ciphertext.isEmpty();
                const QByteArray recovered = recover(signedBlock, garbled);
                QVERIFY(garbled == key || recovered.isEmpty() || recovered == "words");
            }
        }
    }
    QVERIFY(refused > 100);

    const QByteArray ciphertext = encrypt("words", pair.publicSpki);
    for (const QByteArray &key : {pair.privatePkcs8, pair.privatePkcs1}) {
        for (int i = 0; i < key.size(); ++i) {
            QByteArray garbled = key;
            garbled[i] = '/';
            QVERIFY(decrypt(ciphertext, garbled).size() <= 128 - paddingSize);
        }
    }
}

void TestRsaKeys::whatComesBeforeAKeyDoesNotHideIt_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("words") << QByteArray("words\n");
    QTest::newRow("a NUL") << QByteArray("a\0b\n", 4);
    QTest::newRow("a foreign block with a header of RFC 1421")
        << QByteArray("-----BEGIN PRIVACY-ENHANCED MESSAGE-----\nProc-Type: 4,MIC-CLEAR\n\nAAAA\n"
                      "-----END PRIVACY-ENHANCED MESSAGE-----\n");
}

void TestRsaKeys::whatComesBeforeAKeyDoesNotHideIt()
{
    QFETCH(QByteArray, before);
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray signedBlock = m_openssl.sign("words", pair.privatePkcs8);

    for (const QByteArray &key : {pair.publicSpki, pair.publicPkcs1}) {
        QCOMPARE(decrypt(encrypt("words", before + key), pair.privatePkcs8), QByteArray("words"));
        QCOMPARE(recover(signedBlock, before + key), QByteArray("words"));
    }
    const QByteArray ciphertext = encrypt("words", pair.publicSpki);
    for (const QByteArray &key : {pair.privatePkcs8, pair.privatePkcs1})
        QCOMPARE(decrypt(ciphertext, before + key), QByteArray("words"));
}

void TestRsaKeys::theMarkerDecidesTheFormWhereverItStands_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("readable");

    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray pkcs1Marker("BEGIN RSA PUBLIC KEY");
    const QByteArray spkiMarker("BEGIN PUBLIC KEY");
    QTest::newRow("text around SubjectPublicKeyInfo")
        << "My key:\n" + pair.publicSpki + "That was it.\n"
        << true;
    QTest::newRow("text around PKCS#1") << "My key:\n" + pair.publicPkcs1 + "That was it.\n"
                                        << true;
    QTest::newRow("PKCS#1 marker before SubjectPublicKeyInfo")
        << pkcs1Marker + '\n' + pair.publicSpki << false;
    QTest::newRow("PKCS#1 marker after SubjectPublicKeyInfo")
        << pair.publicSpki + "# " + pkcs1Marker + '\n'
        << false;
    QTest::newRow("PKCS#1 marker after a NUL") << pair.publicSpki + '\0' + pkcs1Marker << false;
    QTest::newRow("PKCS#1 marker in lower case")
        << pkcs1Marker.toLower() + '\n' + pair.publicSpki << true;
    QTest::newRow("half the PKCS#1 marker") << "RSA PUBLIC KEY\n" + pair.publicSpki << true;
    QTest::newRow("the other marker before PKCS#1") << spkiMarker + '\n' + pair.publicPkcs1 << true;
    QTest::newRow("both keys, PKCS#1 last") << pair.publicSpki + pair.publicPkcs1 << true;
    QTest::newRow("both keys, PKCS#1 first") << pair.publicPkcs1 + pair.publicSpki << true;
    QTest::newRow("another's SubjectPublicKeyInfo before PKCS#1")
        << m_openssl.ecPair().publicSpki + pair.publicPkcs1 << true;
    QTest::newRow("a private key before SubjectPublicKeyInfo")
        << pair.privatePkcs8 + pair.publicSpki << true;
    // Within the armour they are a header, which no public key has, or part of the body.
    const auto within = [](const QByteArray &key, const QByteArray &line) {
        return QByteArray(key).replace("KEY-----\nMI", "KEY-----\n" + line + "\nMI");
    };
    QTest::newRow("PKCS#1 marker in a header of SubjectPublicKeyInfo")
        << within(pair.publicSpki, "For: " + pkcs1Marker + '\n') << false;
    QTest::newRow("PKCS#1 marker in the body of SubjectPublicKeyInfo")
        << within(pair.publicSpki, pkcs1Marker) << false;
    QTest::newRow("the other marker in a header of PKCS#1")
        << within(pair.publicPkcs1, "For: " + spkiMarker + '\n') << false;
    QTest::newRow("the other marker in the body of PKCS#1")
        << within(pair.publicPkcs1, spkiMarker) << false;
}

void TestRsaKeys::theMarkerDecidesTheFormWhereverItStands()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, readable);
    const RsaPair pair = m_openssl.rsaPair(1024);

    QCOMPARE(decrypt(encrypt("words", key), pair.privatePkcs8),
             readable ? QByteArray("words") : QByteArray());
    QCOMPARE(recover(m_openssl.sign("words", pair.privatePkcs8), key),
             readable ? QByteArray("words") : QByteArray());
}

void TestRsaKeys::aModulusWithoutRoomForTextGivesNothing_data()
{
    QTest::addColumn<QByteArray>("modulus");
    QTest::newRow("zero") << QByteArray(1, '\0');
    QTest::newRow("one byte") << QByteArray(1, '\x7f');
    QTest::newRow("ten bytes") << QByteArray(10, '\x7f');
    QTest::newRow("eleven bytes") << QByteArray(11, '\x7f');
}

void TestRsaKeys::aModulusWithoutRoomForTextGivesNothing()
{
    QFETCH(QByteArray, modulus);
    const QByteArray key = publicKeyOf(modulus);
    for (const int size : {0, 1, 1000}) {
        QCOMPARE(encrypt(textOf(size), key), QByteArray());
        QCOMPARE(recover(textOf(size), key), QByteArray());
    }
}

void TestRsaKeys::aModulusWithRoomForAByteIsEnough()
{
    const QByteArray key = publicKeyOf(QByteArray(12, '\x7f'));
    for (const int size : {0, 1, 2, 100})
        QCOMPARE(encrypt(textOf(size), key).size(), 12 * size);
    QCOMPARE(recover(textOf(1), key), QByteArray());
}

// Such a key says that it is for signatures of another kind. Whether that matters is up to
// OpenSSL's readers.
void TestRsaKeys::anRsaPssKeyWorksWhereOpensslReadsIt()
{
    const QByteArray privateKey = m_openssl.run(
        {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA-PSS"),
         QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:1024")});
    const QByteArray publicKey =
        m_openssl.run({QStringLiteral("pkey"), QStringLiteral("-pubout")}, privateKey);
    QVERIFY(publicKey.contains("BEGIN PUBLIC KEY"));

    BIO *const bio = BIO_new_mem_buf(publicKey.constData(), publicKey.size());
    RSA *const key = PEM_read_bio_RSA_PUBKEY(bio, nullptr, nullptr, nullptr);
    const bool isRead = key != nullptr;
    RSA_free(key);
    BIO_free(bio);
    ERR_clear_error();
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    QVERIFY(isRead);
#endif
    QCOMPARE(decrypt(encrypt("words", publicKey), privateKey),
             isRead ? QByteArray("words") : QByteArray());
}

void TestRsaKeys::nobodyIsAskedForAPassphrase_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("isPrivate");

    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray pkcs1 = m_openssl.protect(pair.privatePkcs8, true);
    const QByteArray pkcs8 = m_openssl.protect(pair.privatePkcs8, false);
    QVERIFY(pkcs1.contains("\nProc-Type: 4,ENCRYPTED\n"));
    QVERIFY(pkcs8.contains("BEGIN ENCRYPTED PRIVATE KEY"));
    const auto named = [&](const QByteArray &name) {
        return QByteArray(pkcs1).replace("RSA PRIVATE KEY", name);
    };
    QTest::newRow("PKCS#1") << pkcs1 << false << false;
    QTest::newRow("PKCS#8") << pkcs8 << false << false;
    QTest::newRow("PKCS#8 after two lines") << "one\ntwo\n" + pkcs8 << false << false;
    const auto headed = [&](const QByteArray &header) {
        return QByteArray(pkcs1).replace("Proc-Type: 4,ENCRYPTED", header);
    };
    QTest::newRow("no blank in the header") << headed("Proc-Type:4,ENCRYPTED") << false << false;
    QTest::newRow("blanks in the header") << headed("Proc-Type: \t4, ENCRYPTED") << false << false;
    QTest::newRow("CRLF") << QByteArray(pkcs1).replace("\n", "\r\n") << false << false;
    QTest::newRow("a key, then PKCS#1") << pair.privatePkcs8 + pkcs1 << false << false;
    QTest::newRow("a key, then PKCS#8") << pair.privatePkcs8 + pkcs8 << false << false;
    QTest::newRow("another kind of block before a key")
        << named("THING") + pair.privatePkcs8 << false << false;
    QTest::newRow("a comment that names a protected block")
        << "# no -----BEGIN ENCRYPTED PRIVATE KEY-----: plain\n" + pair.privatePkcs8 << false
        << false;
    // Of other blocks, a reader of public keys sees the name alone.
    QTest::newRow("protected private keys, then a PKCS#1 public key")
        << pkcs1 + pkcs8 + pair.publicPkcs1 << true << false;
    QTest::newRow("protected private keys, then SubjectPublicKeyInfo")
        << pkcs1 + pkcs8 + named("THING") + pair.publicSpki << true << false;
    QTest::newRow("SubjectPublicKeyInfo, then a protected one")
        << pair.publicSpki + named("PUBLIC KEY") << true << false;
}

void TestRsaKeys::nobodyIsAskedForAPassphrase()
{
    const QuestionCounter counter;
    keysThatAreNoneGiveNothing();
    QCOMPARE(QuestionCounter::questions, 0);
}

void TestRsaKeys::aProtectedKeyIsRefusedAtOnce_data()
{
    QTest::addColumn<bool>("pkcs1");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("PKCS#1, on a terminal") << true << true;
    QTest::newRow("PKCS#8, on a terminal") << false << true;
    QTest::newRow("PKCS#1, as a service") << true << false;
    QTest::newRow("PKCS#8, as a service") << false << false;
}

// Not by way of OpenSSL: a process with a terminal, where a question would wait for its answer, and
// one that has none and an empty standard input.
void TestRsaKeys::aProtectedKeyIsRefusedAtOnce()
{
    QFETCH(bool, pkcs1);
    QFETCH(bool, terminal);
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray key = m_openssl.protect(pair.privatePkcs8, pkcs1);
    const QByteArray ciphertext = encrypt("words", pair.publicSpki);

    int master = -1;
    const pid_t child = terminal ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (!terminal &&
            (setsid() < 0 || dup2(open("/dev/null", O_RDWR | O_CLOEXEC), STDIN_FILENO) < 0))
            _exit(2);
        _exit(decrypt(ciphertext, key).isEmpty() ? 0 : 1);
    }
    if (terminal) {
        // A question, or an error when nobody has the other side any more.
        char shown = '\0';
        const ssize_t size = read(master, &shown, 1);
        if (size > 0)
            kill(child, SIGKILL);
        close(master);
        QVERIFY2(size <= 0, "something was written to the terminal");
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the process was ended");
    QCOMPARE(WEXITSTATUS(status), 0);
}

SYNCSTATUS_TEST(TestRsaKeys)
#include "tst_rsakeys.moc"
