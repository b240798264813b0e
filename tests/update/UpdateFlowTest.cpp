// The whole update path against the stand-in service over HTTPS: the answer as the service publishes it,
// the offer, the transfers, the checks, the installation and the start of the new reader.
#include "UpdateTestFiles.h"

#include "reader/net/SecureRequest.h"
#include "reader/common/ReaderSettings.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"
#include "tests/support/TestCertificates.h"
#include "update/MainWindow.h"
#include "update/UninstallEntry.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace updatetest;

namespace
{

const testsupport::TestCertificates &Certificates()
{
    return testsupport::SharedTestCertificates();
}

// Repeatable content that depends on the seed: byte 0 is 7 for seed 1 and 14 for seed 2, so two
// seeds give files of equal size that differ in every byte. The i / 251 term keeps the pattern
// from simply repeating every 256 bytes.
QByteArray Bytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

// Edits a JSON object and writes it out again. Layout and key order may change, which does no harm
// to a signature, since that covers a text built from the fields and not the raw JSON.
QByteArray Changed(const QByteArray &answer, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject object = QJsonDocument::fromJson(answer).object();
    change(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void SaveScreenshot(QWidget *window, const QString &name)
{
    const QString folder = QString::fromUtf8(PROGRAM_FOLDER) + "/../screenshots/update";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png", "PNG"));
}

} // namespace

class UpdateFlowTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_program = QString::fromStdString(WorkPath("program"));
        m_data = QString::fromStdString(WorkPath("service"));
        ASSERT_TRUE(WriteAll(m_program + "/Orlisk", ReaderStandIn("1.8.2", "old")));
        QFile::setPermissions(m_program + "/Orlisk", QFile::permissions(m_program + "/Orlisk") | QFile::ExeOwner);
        // The release replaces readme.txt and web/qvbf.html, while web/other.txt is in no release
        // and must survive an update of its folder.
        ASSERT_TRUE(WriteAll(m_program + "/readme.txt", "old readme"));
        ASSERT_TRUE(WriteAll(m_program + "/web/qvbf.html", "old page"));
        ASSERT_TRUE(WriteAll(m_program + "/web/other.txt", "kept"));
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_data, {}));
        ReaderSettings settings;
        // Makes HTTPS requests accept the service's certificate, which comes from the same set of
        // test certificates.
        settings.setValue("CaFile", Certificates().authority);
        ReaderSettings::install(settings);
    }

    void TearDown() override
    {
        m_service.Stop();
        // The installed settings are shared by the process, so the test authority would otherwise
        // stay trusted in later tests.
        ReaderSettings::install(ReaderSettings());
        IsolatedTest::TearDown();
    }

    // The release of two files and one archive, signed with the key of the kind given (none when empty).
    void WriteRelease(const QString &keyKind, const QList<ZipEntry> &archive = {})
    {
        const QString folder = m_data + "/update";
        ASSERT_TRUE(WriteAll(folder + "/files/Orlisk", ReaderStandIn("1.8.3", "new")));
        ASSERT_TRUE(WriteAll(folder + "/files/readme.txt", Bytes(150000, 1)));
        ASSERT_TRUE(WriteZip(folder + "/files/web.zip",
                             archive.isEmpty() ? QList<ZipEntry>{{"web/qvbf.html", "new page"}, {"web/app.js", "js"}}
                                               : archive));
        // Only names are listed here. The sizes and SHA-256 values that tests find in the fetched
        // answer are added by the service.
        QJsonObject release{{"version", "1.8.3"},
                            {"date", "2026-12-01T10:00:00"},
                            {"description", "1. 修正了阅读器的若干问题\n2. 书架同步更快"},
                            {"force", false},
                            {"files", QJsonArray{"Orlisk", "readme.txt", "web.zip"}}};
        if (!keyKind.isEmpty())
        {
            // QFile::copy does not overwrite, so a signed release can be written only once per
            // test. Without a key the signingKey entry is left out and the answer carries no
            // signature.
            ASSERT_TRUE(QFile::copy(Keys(keyKind).privateKey, folder + "/signing.pem"));
            release.insert("signingKey", "signing.pem");
        }
        ASSERT_TRUE(WriteAll(folder + "/release.json", QJsonDocument(release).toJson()));
    }

    void StartService(qint64 cutFirstDownloadAfter = -1)
    {
        testsupport::PlatformServiceProcess::Options options;
        options.dataFolder = m_data;
        options.certificate = Certificates().server;
        options.cutFirstDownloadAfter = cutFirstDownloadAfter;
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
    }

    // The answer as the reader would fetch it.
    QByteArray FetchAnswer()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(SecureRequest::make(QUrl(m_service.BaseUrl() + "/client/config.json")));
        // Watches the reply before the event loop runs, so the signal cannot be missed.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        const QByteArray answer = reply->readAll();
        // The reply goes before the manager that created it, which is destroyed at the end of the
        // function.
        delete reply;
        return answer;
    }

    static UpdateSettings KeySettings(const QString &keyKind)
    {
        UpdateSettings settings;
        // An empty kind leaves the settings without a key, which is different from a key that is
        // named but empty.
        if (!keyKind.isEmpty())
            settings.setPublicKey(ReadAll(Keys(keyKind).publicKey), Keys(keyKind).publicKey);
        return settings;
    }

    // What a run left behind, copied out of the windows. The defaults, not installed and progress
    // -1, are what a caller gets when no offer was made or no result arrived in time.
    struct Outcome
    {
        bool installed = false;
        QString status;
        QString heading;
        int progress = -1;
        QString percent;
        QList<int> progressSeen;
    };

    // Takes one answer through the offer window and the transfer up to the result. The windows
    // live only inside this call, so anything that needs the progress window, such as a screenshot
    // or starting the reader, has to be done in the afterwards callback.
    Outcome RunUpdate(const QByteArray &answer, const UpdateSettings &settings,
                      const std::function<void(CUpdateWindow *)> &afterwards = {})
    {
        Outcome outcome;
        MainWindow window(answer, m_program, settings);
        window.setBaseAddress(m_service.BaseUrl() + "/client");
        EXPECT_TRUE(window.isOffered());
        if (!window.isOffered())
            return outcome;
        CUpdateWindow *progress = window.updateWindow();
        // Set up before the update starts, because a refusal may be signalled while on_update_slot
        // is still running.
        QSignalSpy done(progress, &CUpdateWindow::signal_done);
        window.show();
        window.on_update_slot();
        // The count is looked at first, since wait() only reacts to a further signal and would sit
        // out its 60 seconds if the result had already come.
        EXPECT_TRUE(done.count() > 0 || done.wait(60000));
        if (done.isEmpty())
            return outcome;
        outcome.installed = done.first().first().toBool();
        outcome.status = progress->statusText();
        outcome.heading = progress->headingText();
        outcome.progress = progress->progressValue();
        outcome.percent = progress->percentText();
        EXPECT_EQ(progress->state(),
                  outcome.installed ? CUpdateWindow::State::Installed : CUpdateWindow::State::Failed);
        if (afterwards)
            afterwards(progress);
        return outcome;
    }

    // The program folder holds nothing but what it held, and no staging folder is left.
    void ExpectUnchanged(const QMap<QString, QByteArray> &before)
    {
        EXPECT_EQ(Snapshot(m_program), before);
        // An update that was refused must not have registered a version for uninstalling either.
        EXPECT_TRUE(UninstallEntry::displayVersion().isEmpty());
    }

    QString m_program;
    QString m_data;
    testsupport::PlatformServiceProcess m_service;
};

TEST_F(UpdateFlowTest, SignedUpdateInstallsAndTheNewReaderStarts)
{
    WriteRelease("ed25519");
    StartService();
    const QByteArray answer = FetchAnswer();
    // The screenshot comes first, so it shows the finished state before the reader is started.
    const Outcome outcome = RunUpdate(answer, KeySettings("ed25519"), [](CUpdateWindow *progress) {
        SaveScreenshot(progress, "progress-installed");
        progress->on_run_slot();
    });
    ASSERT_TRUE(outcome.installed) << outcome.status.toStdString();
    EXPECT_EQ(outcome.status, QString("升级完成"));
    EXPECT_EQ(outcome.heading, QString("升级完成"));
    EXPECT_EQ(outcome.progress, 100);
    EXPECT_EQ(outcome.percent, "100%");

    const auto files = Snapshot(m_program);
    // Snapshot marks an executable file with " [x]", so this checks the new content and the
    // execute permission together.
    EXPECT_EQ(files.value("Orlisk"), ReaderStandIn("1.8.3", "new") + " [x]");
    EXPECT_EQ(files.value("readme.txt"), Bytes(150000, 1));
    EXPECT_EQ(files.value("web/qvbf.html"), "new page");
    EXPECT_EQ(files.value("web/app.js"), "js");
    EXPECT_EQ(files.value("web/other.txt"), "kept");
    // The archive is only a carrier: its entries are installed, the zip itself is not.
    EXPECT_FALSE(files.contains("web.zip"));
    for (const QString &name : files.keys())
        EXPECT_FALSE(name.startsWith(".update-staging")) << name.toStdString();
    EXPECT_EQ(UninstallEntry::displayVersion(), "1.8.3.0");

    // The new reader was started in the old one's place.
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(m_program + "/started") && timer.elapsed() < 20000)
        QTest::qWait(50);
    EXPECT_EQ(ReadAll(m_program + "/started"), "new\n");
}

TEST_F(UpdateFlowTest, RsaPssSignatureIsAccepted)
{
    WriteRelease("rsa");
    StartService();
    const Outcome outcome = RunUpdate(FetchAnswer(), KeySettings("rsa"));
    EXPECT_TRUE(outcome.installed) << outcome.status.toStdString();
}

TEST_F(UpdateFlowTest, UnsignedAnswerInstallsWhenNoKeyIsConfigured)
{
    WriteRelease("");
    StartService();
    // The signature is demanded only when a key is configured; sizes and hashes are checked in
    // either case, as the refusal cases without a key show.
    const Outcome outcome = RunUpdate(FetchAnswer(), KeySettings(""));
    EXPECT_TRUE(outcome.installed) << outcome.status.toStdString();
    EXPECT_EQ(ReadAll(m_program + "/web/qvbf.html"), "new page");
}

TEST_F(UpdateFlowTest, NamesAreFetchedAsThemselvesEvenWithEncodedDots)
{
    WriteRelease("");
    // Taken apart by the server, "%2e%2e/" would be "../": the file must still come from its own name.
    const QString folder = m_data + "/update";
    ASSERT_TRUE(WriteAll(folder + "/files/%2e%2e/readme.txt", "inside"));
    // Unless they are encoded, "#" and "?" would end the path of the download address, and the
    // request would ask for "a b".
    ASSERT_TRUE(WriteAll(folder + "/files/a b#1?.txt", "odd"));
    QJsonObject release = QJsonDocument::fromJson(ReadAll(folder + "/release.json")).object();
    // The list no longer names readme.txt, so the plain file in the program folder must come
    // through untouched.
    release.insert("files", QJsonArray{"Orlisk", "%2e%2e/readme.txt", "a b#1?.txt"});
    ASSERT_TRUE(WriteAll(folder + "/release.json", QJsonDocument(release).toJson()));
    StartService();
    const Outcome outcome = RunUpdate(FetchAnswer(), KeySettings(""));
    ASSERT_TRUE(outcome.installed) << outcome.status.toStdString();
    EXPECT_EQ(ReadAll(m_program + "/%2e%2e/readme.txt"), "inside");
    EXPECT_EQ(ReadAll(m_program + "/a b#1?.txt"), "odd");
    // Had "%2e%2e/" been decoded along the way, a file outside its own folder would have been
    // fetched or overwritten.
    EXPECT_EQ(ReadAll(m_program + "/readme.txt"), "old readme");
}

// One way an update must fail. The tamper step, if set, runs after the answer was fetched and
// before the update starts; it may change the answer or the files the service hands out. The
// reasonPart is text that the shown status has to contain.
struct Refusal
{
    const char *name;
    const char *signingKey;  // key the service signs with ("" none)
    const char *checkingKey; // key the updater is configured with ("" none)
    QList<ZipEntry> archive;
    std::function<void(UpdateFlowTest *, QByteArray &answer, const QString &data)> tamper;
    const char *reasonPart;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const Refusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

// Inherits the flow fixture for its helpers and adds the parameter, so each refusal runs with a
// fresh program folder and service.
class UpdateRefusalTest : public UpdateFlowTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(UpdateRefusalTest, ChangesNothingAndSaysWhy)
{
    const Refusal &refusal = GetParam();
    WriteRelease(refusal.signingKey, refusal.archive);
    StartService();
    QByteArray answer = FetchAnswer();
    // Tampering between fetching and updating imitates a change after the service has described
    // and, where a key is set, signed the release.
    if (refusal.tamper)
        refusal.tamper(this, answer, m_data + "/update/files");
    const auto before = Snapshot(m_program);
    const Outcome outcome = RunUpdate(answer, KeySettings(refusal.checkingKey), [&](CUpdateWindow *progress) {
        SaveScreenshot(progress, QString("progress-refused-") + refusal.name);
    });
    EXPECT_FALSE(outcome.installed);
    // Checking for the particular reason keeps a case from passing because some other check
    // happened to refuse it.
    EXPECT_TRUE(outcome.status.contains(QString::fromUtf8(refusal.reasonPart))) << outcome.status.toStdString();
    EXPECT_TRUE(outcome.status.startsWith(QString("升级失败"))) << outcome.status.toStdString();
    EXPECT_EQ(outcome.heading, QString("升级失败"));
    ExpectUnchanged(before);
}

// Values are given in the order name, signing key, checking key, archive entries, tamper step,
// expected reason. The name also becomes part of the test's name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UpdateRefusalTest,
    ::testing::Values(
        // The file on the server was swapped after the answer was signed: same size, other bytes.
        Refusal{"WrongHash",
                "ed25519",
                "ed25519",
                {},
                [](UpdateFlowTest *, QByteArray &, const QString &files) {
                    // Seed 2 replaces seed 1 at the same 150000 bytes, so the size check passes
                    // and the hash has to catch it.
                    WriteAll(files + "/readme.txt", Bytes(150000, 2));
                },
                "校验值"},
        Refusal{"WrongHashWithoutKey",
                "",
                "",
                {},
                [](UpdateFlowTest *, QByteArray &, const QString &files) {
                    // The same swap without any key: the hash in the answer is compared even when
                    // no signature protects it.
                    WriteAll(files + "/readme.txt", Bytes(150000, 2));
                },
                "校验值"},
        Refusal{"BadSignature",
                "ed25519",
                "ed25519",
                {},
                [](UpdateFlowTest *, QByteArray &answer, const QString &) {
                    // The signature stays as it was while the version it covers moves from 1.8.3
                    // to 1.8.4.
                    answer = Changed(answer, [](QJsonObject &object) { object["version"] = "1.8.4"; });
                },
                "签名无效"},
        Refusal{"SignedWithAnotherKey", "other-ed25519", "ed25519", {}, {}, "签名无效"},
        Refusal{"SignatureMissing", "", "ed25519", {}, {}, "没有签名"},
        Refusal{"ArchiveEntryParent",
                "ed25519",
                "ed25519",
                {{"web/qvbf.html", "new page"}, {"../x", "escaped"}},
                {},
                "../x"},
        Refusal{"ArchiveEntryAbsolute",
                "ed25519",
                "ed25519",
                {{"web/qvbf.html", "new page"}, {"/tmp/update-test-absolute-entry", "escaped"}},
                {},
                "/tmp/update-test-absolute-entry"},
        Refusal{"ArchiveEntryLink", "ed25519", "ed25519", {{"web/qvbf.html", "/etc/passwd", true}}, {}, "链接"},
        Refusal{"AnswerNameParent",
                "",
                "",
                {},
                [](UpdateFlowTest *, QByteArray &answer, const QString &) {
                    // Index 1 is readme.txt, second in the release after Orlisk. No key is set, so
                    // the refusal has to come from the name check. Qt's JSON values are copies, so
                    // the entry goes back into the array and the array back into the object.
                    answer = Changed(answer, [](QJsonObject &object) {
                        QJsonArray files = object["files"].toArray();
                        QJsonObject first = files[1].toObject();
                        first["FileName"] = "../readme.txt";
                        files[1] = first;
                        object["files"] = files;
                    });
                },
                "不安全"},
        Refusal{"SizeDiffers",
                "",
                "",
                {},
                [](UpdateFlowTest *, QByteArray &answer, const QString &) {
                    answer = Changed(answer, [](QJsonObject &object) {
                        QJsonArray files = object["files"].toArray();
                        QJsonObject first = files[1].toObject();
                        // The answer now claims 150001 bytes for a file of 150000. Without a key,
                        // only the comparison of sizes can object.
                        first["FileSize"] = first["FileSize"].toDouble() + 1;
                        files[1] = first;
                        object["files"] = files;
                    });
                },
                "大小"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(UpdateFlowTest, ALineMovedBetweenSignedFieldsIsRefused)
{
    WriteRelease("ed25519");
    StartService();
    const QByteArray answer = FetchAnswer();
    // The first file's line moved into the version after a line break and dropped from the files.
    const QByteArray moved = Changed(answer, [](QJsonObject &object) {
        QJsonArray files = object["files"].toArray();
        const QJsonObject first = files[0].toObject();
        // The version turns into "1.8.3", a line break, then "file", "Orlisk", its size and its
        // hash with tabs between, just as the signed text spells a file line. The size is cast to
        // an integer because a large double would be printed with an exponent.
        object["version"] = object["version"].toString() + "\nfile\t" + first["FileName"].toString() + "\t" +
                            QString::number(static_cast<qint64>(first["FileSize"].toDouble())) + "\t" +
                            first["FileSha256"].toString();
        files.removeFirst();
        object["files"] = files;
    });
    UpdateInfo signedAnswer;
    UpdateInfo tampered;
    // Both answers must parse, so that the refusal below comes from the check before the download
    // and not from malformed JSON.
    ASSERT_TRUE(UpdateAnswer::parse(answer, &signedAnswer));
    ASSERT_TRUE(UpdateAnswer::parse(moved, &tampered));
    // Joined, the fields still give the signed text: the signature alone cannot tell.
    EXPECT_EQ(tampered.signedText, signedAnswer.signedText);
    QString reason;
    EXPECT_TRUE(UpdateCheck::beforeDownload(signedAnswer, KeySettings("ed25519"), &reason)) << reason.toStdString();
    // The key and the signed text are the same as in the accepted call above; what gives the
    // answer away is a version that is not shaped like one.
    EXPECT_FALSE(UpdateCheck::beforeDownload(tampered, KeySettings("ed25519"), &reason));
    EXPECT_TRUE(reason.contains("version")) << reason.toStdString();
}

TEST_F(UpdateFlowTest, DownloadCutHalfWayLeavesTheOldFiles)
{
    WriteRelease("ed25519");
    // One file, so that the transfer the service cuts is that one.
    const QString release = m_data + "/update/release.json";
    // Done before the service starts, so the answer it publishes names this file alone.
    ASSERT_TRUE(WriteAll(
        release, Changed(ReadAll(release), [](QJsonObject &object) { object["files"] = QJsonArray{"readme.txt"}; })));
    // Half of the 150000 bytes are sent before the connection is cut.
    StartService(75000);
    const QByteArray answer = FetchAnswer();
    const auto before = Snapshot(m_program);
    const Outcome outcome = RunUpdate(answer, KeySettings("ed25519"));
    EXPECT_FALSE(outcome.installed);
    // A cut transfer may surface as a network error or as a file that is too short, so either
    // message is accepted.
    EXPECT_TRUE(outcome.status.contains(QString("下载失败")) || outcome.status.contains(QString("大小")))
        << outcome.status.toStdString();
    EXPECT_LT(outcome.progress, 100);
    ExpectUnchanged(before);
}

TEST_F(UpdateFlowTest, UnreadableKeyRefusesEverything)
{
    WriteRelease("ed25519");
    StartService();
    UpdateSettings settings;
    // A path with empty content stands for a configured key that could not be read. The release is
    // properly signed, yet it has to be refused instead of being treated as if no key were set.
    settings.setPublicKey({}, "/missing/key.pem");
    const auto before = Snapshot(m_program);
    const Outcome outcome = RunUpdate(FetchAnswer(), settings);
    EXPECT_FALSE(outcome.installed);
    EXPECT_TRUE(outcome.status.contains(QString("公钥"))) << outcome.status.toStdString();
    ExpectUnchanged(before);
}

TEST_F(UpdateFlowTest, UntrustedServerCertificateFailsTheTransfer)
{
    WriteRelease("");
    StartService();
    // Fetched while the test authority is still trusted, so that only the updater's own transfers
    // meet the untrusted certificate.
    const QByteArray answer = FetchAnswer();
    // The updater trusts only the system's authorities now.
    ReaderSettings::install(ReaderSettings());
    const auto before = Snapshot(m_program);
    const Outcome outcome = RunUpdate(answer, KeySettings(""));
    EXPECT_FALSE(outcome.installed);
    ExpectUnchanged(before);
}

TEST_F(UpdateFlowTest, ReadOnlyProgramFolderIsReportedBeforeAnythingIsFetched)
{
    // Permission bits do not hold back the superuser, so the folder would stay writable and the
    // test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write to any folder";
    WriteRelease("");
    StartService();
    const QByteArray answer = FetchAnswer();
    const auto before = Snapshot(m_program);
    // Without write permission on the folder no entry can be created or replaced in it, though its
    // files can still be read.
    QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner);
    const Outcome outcome = RunUpdate(answer, KeySettings(""));
    // Given back before the checks, so that a failing expectation cannot leave a folder behind
    // that resists being cleared.
    QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(outcome.installed);
    EXPECT_TRUE(outcome.status.contains(QString("没有写入"))) << outcome.status.toStdString();
    ExpectUnchanged(before);
}
