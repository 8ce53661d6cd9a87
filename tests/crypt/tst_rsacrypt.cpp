// SPDX-FileCopyrightText: 2026 The SyncStatus developers
// SPDX-License-Identifier: Apache-2.0

// PEM_read_bio_RSA_PUBKEY(), which the library calls, is deprecated since 3.0.
#define OPENSSL_API_COMPAT 0x10100000L

#include "logcapture.h"
#include "opensslprogram.h"
#include "throwsnothing.h"

#include <syncstatus/rsacrypt.h>

#include <QtTest>

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ui.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <type_traits>

using logEncryption::RsaCrypt;

Q_DECLARE_METATYPE(RsaPair)

namespace {

constexpr int paddingSize = 11;

using Operation = QByteArray (*)(const QByteArray &, const QByteArray &);

/// Calls \a operation with an error of somebody else's in OpenSSL's queue, and holds that none is
/// there afterwards.
QByteArray withErrorQueued(Operation operation, const QByteArray &data, const QByteArray &key)
{
    ERR_put_error(ERR_LIB_USER, 0, 1, __FILE__, __LINE__);
    QByteArray result = operation(data, key);
    if (ERR_peek_error() != 0)
        qFatal("OpenSSL's error queue is not empty");
    return result;
}

QByteArray encrypt(const QByteArray &text, const QByteArray &publicKey)
{
    return withErrorQueued(RsaCrypt::rsaPublicKeyEncrypt, text, publicKey);
}

QByteArray decrypt(const QByteArray &ciphertext, const QByteArray &privateKey)
{
    return withErrorQueued(RsaCrypt::rsaPrivateKeyDecrypt, ciphertext, privateKey);
}

QByteArray recover(const QByteArray &block, const QByteArray &publicKey)
{
    return withErrorQueued(RsaCrypt::rsaPublicKeyDecrypt, block, publicKey);
}

/// Text without any pattern that one block shares with the next.
QByteArray textOf(int size)
{
    QByteArray text;
    for (int i = 0; i < size; ++i)
        text += char((i * 31 + i / 251) & 0xff);
    return text;
}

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

static_assert(throwsNothing(RsaCrypt::rsaPublicKeyEncrypt, RsaCrypt::rsaPrivateKeyDecrypt,
                            RsaCrypt::rsaPublicKeyDecrypt, RsaCrypt::logEncryptToBase64));
static_assert(!std::is_default_constructible_v<RsaCrypt>);

class TestRsaCrypt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void opensslDecryptsWhatIsEncrypted_data();
    void opensslDecryptsWhatIsEncrypted();
    void whatOpensslEncryptsIsDecrypted_data();
    void whatOpensslEncryptsIsDecrypted();
    void whatOpensslSignsIsRecovered_data();
    void whatOpensslSignsIsRecovered();
    void lengthsAroundBlocks_data();
    void lengthsAroundBlocks();
    void manyBlocks();
    void ciphertextsOfOneTextDiffer();
    void damagedBlocksAreLeftOut_data();
    void damagedBlocksAreLeftOut();
    void refusedBlocksAreLeftOut_data();
    void refusedBlocksAreLeftOut();
    void inputCutInsideABlockGivesTheWholeBlocks_data();
    void inputCutInsideABlockGivesTheWholeBlocks();
    void publicDecryptionTakesOneBlock();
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
    void addPairs();

    OpensslProgram m_openssl;
    LogCapture m_log;
};

void TestRsaCrypt::initTestCase()
{
    if (!OpensslProgram::exists())
        QSKIP("there is no openssl program to make keys and to be the other side");
    QTextStream(stdout) << "INFO   : " << OpenSSL_version(OPENSSL_VERSION) << '\n';
}

void TestRsaCrypt::cleanup()
{
    QCOMPARE(m_log.takeLines(), QStringList());
}

void TestRsaCrypt::addPairs()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("pkcs1");
    for (const int bits : {1024, 2048, 3072, 4096}) {
        QTest::addRow("%d bits, PKCS#1", bits) << bits << true;
        QTest::addRow("%d bits, the other form", bits) << bits << false;
    }
}

void TestRsaCrypt::opensslDecryptsWhatIsEncrypted_data()
{
    addPairs();
}

void TestRsaCrypt::opensslDecryptsWhatIsEncrypted()
{
    QFETCH(int, bits);
    QFETCH(bool, pkcs1);
    const RsaPair pair = m_openssl.rsaPair(bits);
    const int block = bits / 8;

    const QByteArray text = textOf(block - paddingSize + 1);
    const QByteArray ciphertext = encrypt(text, pkcs1 ? pair.publicPkcs1 : pair.publicSpki);
    QCOMPARE(ciphertext.size(), 2 * block);
    QCOMPARE(m_openssl.decrypt(ciphertext.left(block), pair.privatePkcs8),
             text.left(block - paddingSize));
    QCOMPARE(m_openssl.decrypt(ciphertext.mid(block), pair.privatePkcs8), text.right(1));
}

void TestRsaCrypt::whatOpensslEncryptsIsDecrypted_data()
{
    addPairs();
}

void TestRsaCrypt::whatOpensslEncryptsIsDecrypted()
{
    QFETCH(int, bits);
    QFETCH(bool, pkcs1);
    const RsaPair pair = m_openssl.rsaPair(bits);
    const QByteArray privateKey = pkcs1 ? pair.privatePkcs1 : pair.privatePkcs8;
    QVERIFY(privateKey.contains(pkcs1 ? "BEGIN RSA PRIVATE KEY" : "BEGIN PRIVATE KEY"));

    for (const int size : {0, 1, bits / 8 - paddingSize}) {
        const QByteArray block = m_openssl.encrypt(textOf(size), pair.publicSpki);
        QCOMPARE(block.size(), bits / 8);
        QCOMPARE(decrypt(block, privateKey), textOf(size));
        // Blocks that are not full, one after another.
        QCOMPARE(decrypt(block + block, privateKey), textOf(size) + textOf(size));
    }
}

void TestRsaCrypt::whatOpensslSignsIsRecovered_data()
{
    addPairs();
}

void TestRsaCrypt::whatOpensslSignsIsRecovered()
{
    QFETCH(int, bits);
    QFETCH(bool, pkcs1);
    const RsaPair pair = m_openssl.rsaPair(bits);
    const QByteArray publicKey = pkcs1 ? pair.publicPkcs1 : pair.publicSpki;
    QVERIFY(publicKey.contains(pkcs1 ? "BEGIN RSA PUBLIC KEY" : "BEGIN PUBLIC KEY"));

    for (const int size : {1, 32, 64}) {
        const QByteArray block = m_openssl.sign(textOf(size), pair.privatePkcs8);
        QCOMPARE(block.size(), bits / 8);
        QCOMPARE(recover(block, publicKey), textOf(size));
    }
    // RFC 8017, section 9.2, with a text in the place of the digest.
    for (const int size : {0, 1, bits / 8 - paddingSize}) {
        const QByteArray padding(bits / 8 - size - 3, '\xff');
        const QByteArray padded =
            QByteArray("\x00\x01", 2) + padding + QByteArray(1, '\0') + textOf(size);
        const QByteArray block = m_openssl.applyPrivateKey(padded, pair.privatePkcs8);
        QCOMPARE(block.size(), bits / 8);
        QCOMPARE(recover(block, publicKey), textOf(size));
    }
}

void TestRsaCrypt::lengthsAroundBlocks_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    for (const int bits : {1024, 2048, 3072, 4096}) {
        const int limit = bits / 8 - paddingSize;
        QTest::addRow("%d bits, nothing", bits) << bits << 0 << 0;
        QTest::addRow("%d bits, a byte", bits) << bits << 1 << 1;
        QTest::addRow("%d bits, a block less a byte", bits) << bits << limit - 1 << 1;
        QTest::addRow("%d bits, a block", bits) << bits << limit << 1;
        QTest::addRow("%d bits, a block and a byte", bits) << bits << limit + 1 << 2;
        QTest::addRow("%d bits, two blocks", bits) << bits << 2 * limit << 2;
        QTest::addRow("%d bits, eight blocks less a byte", bits) << bits << 8 * limit - 1 << 8;
        QTest::addRow("%d bits, eight blocks and a byte", bits) << bits << 8 * limit + 1 << 9;
    }
    QTest::newRow("245 bytes") << 2048 << 245 << 1;
    QTest::newRow("246 bytes") << 2048 << 246 << 2;
}

void TestRsaCrypt::lengthsAroundBlocks()
{
    QFETCH(int, bits);
    QFETCH(int, size);
    QFETCH(int, blocks);
    const RsaPair pair = m_openssl.rsaPair(bits);

    const QByteArray ciphertext = encrypt(textOf(size), pair.publicSpki);
    QCOMPARE(ciphertext.size(), blocks * bits / 8);
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs8), textOf(size));
}

void TestRsaCrypt::manyBlocks()
{
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray text = textOf(200000);
    const QByteArray ciphertext = encrypt(text, pair.publicPkcs1);
    QCOMPARE(ciphertext.size(), (200000 / 117 + 1) * 128);
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs1), text);
}

void TestRsaCrypt::ciphertextsOfOneTextDiffer()
{
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray first = encrypt("the same", pair.publicSpki);
    const QByteArray second = encrypt("the same", pair.publicSpki);
    QVERIFY(first != second);
    QCOMPARE(decrypt(first, pair.privatePkcs8), decrypt(second, pair.privatePkcs8));
}

void TestRsaCrypt::damagedBlocksAreLeftOut_data()
{
    QTest::addColumn<QVector<int>>("damaged");
    QTest::newRow("first") << QVector<int>{0};
    QTest::newRow("in the middle") << QVector<int>{1};
    QTest::newRow("last") << QVector<int>{2};
    QTest::newRow("two") << QVector<int>{0, 2};
    QTest::newRow("all") << QVector<int>{0, 1, 2};
}

// Whether a block with bad padding is refused or gives noise is OpenSSL's choice; the noise depends
// on nothing but block and key, so the openssl program says what is to be in the block's place.
void TestRsaCrypt::damagedBlocksAreLeftOut()
{
    QFETCH(QVector<int>, damaged);
    const RsaPair pair = m_openssl.rsaPair(2048);
    QByteArray ciphertext = encrypt(textOf(3 * 245), pair.publicSpki);
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        if (damaged.contains(i)) {
            ciphertext[i * 256 + 200] = char(ciphertext.at(i * 256 + 200) ^ 0x10);
            expected += m_openssl.decrypt(ciphertext.mid(i * 256, 256), pair.privatePkcs8);
        } else {
            expected += textOf(3 * 245).mid(i * 245, 245);
        }
    }
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs8), expected);
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs8), expected);
    // Noise is in every OpenSSL since 3.2, and in some distributions' before.
    if (damaged.size() == 3 && OpenSSL_version_num() >= 0x30200000L)
        QVERIFY(!expected.isEmpty());
}

void TestRsaCrypt::refusedBlocksAreLeftOut_data()
{
    damagedBlocksAreLeftOut_data();
}

// A number that is not less than the modulus is refused by every OpenSSL.
void TestRsaCrypt::refusedBlocksAreLeftOut()
{
    QFETCH(QVector<int>, damaged);
    const RsaPair pair = m_openssl.rsaPair(2048);
    QByteArray ciphertext = encrypt(textOf(3 * 245), pair.publicSpki);
    QByteArray expected;
    for (int i = 0; i < 3; ++i) {
        if (damaged.contains(i))
            ciphertext.replace(i * 256, 256, QByteArray(256, '\xff'));
        else
            expected += textOf(3 * 245).mid(i * 245, 245);
    }
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs8), expected);
}

void TestRsaCrypt::inputCutInsideABlockGivesTheWholeBlocks_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {1, 128, 255, 257, 300, 511, 513, 767})
        QTest::addRow("%d bytes", size) << size;
}

void TestRsaCrypt::inputCutInsideABlockGivesTheWholeBlocks()
{
    QFETCH(int, size);
    const RsaPair pair = m_openssl.rsaPair(2048);
    const QByteArray ciphertext = encrypt(textOf(3 * 245), pair.publicSpki).left(size);

    const QByteArray whole = textOf(size / 256 * 245);
    const QByteArray rest = ciphertext.mid(size / 256 * 256);
    QCOMPARE(decrypt(ciphertext, pair.privatePkcs8),
             whole +
                 m_openssl.decrypt(QByteArray(256 - rest.size(), '\0') + rest, pair.privatePkcs8));
}

void TestRsaCrypt::publicDecryptionTakesOneBlock()
{
    const RsaPair pair = m_openssl.rsaPair(1024);
    const QByteArray block = m_openssl.sign("words", pair.privatePkcs8);
    QCOMPARE(recover(block, pair.publicSpki), QByteArray("words"));

    QCOMPARE(recover(block + block, pair.publicSpki), QByteArray());
    QCOMPARE(recover(block + '\0', pair.publicSpki), QByteArray());
    QCOMPARE(recover(block.left(127), pair.publicSpki), QByteArray());
    QCOMPARE(recover(QByteArray(), pair.publicSpki), QByteArray());
    QCOMPARE(recover(QByteArray(128, '\xff'), pair.publicSpki), QByteArray());
    // A block for the private key is none for the public one.
    QCOMPARE(recover(encrypt("words", pair.publicSpki), pair.publicSpki), QByteArray());
}

void TestRsaCrypt::keysThatAreNoneGiveNothing_data()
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

void TestRsaCrypt::keysThatAreNoneGiveNothing()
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

void TestRsaCrypt::truncatedKeysGiveNothing()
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
void TestRsaCrypt::garbledKeysDoNoHarm()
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

void TestRsaCrypt::whatComesBeforeAKeyDoesNotHideIt_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("words") << QByteArray("words\n");
    QTest::newRow("a NUL") << QByteArray("a\0b\n", 4);
    QTest::newRow("a foreign block with a header of RFC 1421")
        << QByteArray("-----BEGIN PRIVACY-ENHANCED MESSAGE-----\nProc-Type: 4,MIC-CLEAR\n\nAAAA\n"
                      "-----END PRIVACY-ENHANCED MESSAGE-----\n");
}

void TestRsaCrypt::whatComesBeforeAKeyDoesNotHideIt()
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

void TestRsaCrypt::theMarkerDecidesTheFormWhereverItStands_data()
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

void TestRsaCrypt::theMarkerDecidesTheFormWhereverItStands()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, readable);
    const RsaPair pair = m_openssl.rsaPair(1024);

    QCOMPARE(decrypt(encrypt("words", key), pair.privatePkcs8),
             readable ? QByteArray("words") : QByteArray());
    QCOMPARE(recover(m_openssl.sign("words", pair.privatePkcs8), key),
             readable ? QByteArray("words") : QByteArray());
}

void TestRsaCrypt::aModulusWithoutRoomForTextGivesNothing_data()
{
    QTest::addColumn<QByteArray>("modulus");
    QTest::newRow("zero") << QByteArray(1, '\0');
    QTest::newRow("one byte") << QByteArray(1, '\x7f');
    QTest::newRow("ten bytes") << QByteArray(10, '\x7f');
    QTest::newRow("eleven bytes") << QByteArray(11, '\x7f');
}

void TestRsaCrypt::aModulusWithoutRoomForTextGivesNothing()
{
    QFETCH(QByteArray, modulus);
    const QByteArray key = publicKeyOf(modulus);
    for (const int size : {0, 1, 1000}) {
        QCOMPARE(encrypt(textOf(size), key), QByteArray());
        QCOMPARE(recover(textOf(size), key), QByteArray());
    }
}

void TestRsaCrypt::aModulusWithRoomForAByteIsEnough()
{
    const QByteArray key = publicKeyOf(QByteArray(12, '\x7f'));
    for (const int size : {0, 1, 2, 100})
        QCOMPARE(encrypt(textOf(size), key).size(), 12 * size);
    QCOMPARE(recover(textOf(1), key), QByteArray());
}

// Such a key says that it is for signatures of another kind. Whether that matters is up to
// OpenSSL's readers.
void TestRsaCrypt::anRsaPssKeyWorksWhereOpensslReadsIt()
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

void TestRsaCrypt::nobodyIsAskedForAPassphrase_data()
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

void TestRsaCrypt::nobodyIsAskedForAPassphrase()
{
    const QuestionCounter counter;
    keysThatAreNoneGiveNothing();
    QCOMPARE(QuestionCounter::questions, 0);
}

void TestRsaCrypt::aProtectedKeyIsRefusedAtOnce_data()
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
void TestRsaCrypt::aProtectedKeyIsRefusedAtOnce()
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

QTEST_GUILESS_MAIN(TestRsaCrypt)

#include "tst_rsacrypt.moc"
