// Small common routines: digits test, digest, platform name, tones,
// file versions, folder chooser.
#include "common/Funciones.h"

#include "platform/Dialogs.h"
#include "platform/Sound.h"
#include "platform/Version.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Every character at or below 0x20 is stripped from both ends and the rest must be ASCII 0 to 9;
// an empty or all-blank text counts as digits only.
TEST(SoloNumeros, TrimsThenAcceptsOnlyAsciiDigits)
{
    const struct {
        QString texto;
        bool esperado;
    } cases[] = {
        {QStringLiteral(" 0123 "), true},
        {QStringLiteral("12a"), false},
        {QStringLiteral("1 2"), false},
        {QStringLiteral("\t42\r\n"), true}, // every character <= 0x20 is trimmed
        {QStringLiteral("-1"), false},
        {QStringLiteral("+1"), false},
        {QStringLiteral("1.5"), false},
        {QStringLiteral("\u0663"), false},  // a digit, but not 0 to 9
        {QStringLiteral("\u00A01"), false}, // no-break space is not a blank
        {QString(), true},
        {QStringLiteral("   "), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(SoloNumeros(c.texto), c.esperado);
    }
}

// The digest is taken over the text's Windows-1252 bytes and written as 40 uppercase hex digits;
// the 64-character case fills a block exactly.
TEST(Sha, StandardDigestExceptForTheEmptyText)
{
    const struct {
        QString texto;
        const char* digest;
    } cases[] = {
        {QString(), "67452301EFCDAB8998BADCFE10325476C3D2E1F0"},
        {QStringLiteral("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {QStringLiteral("1234"), "7110EDA4D09E062AA5E4A390B0A572AC0D2C0220"},
        // 56 bytes: the length spills into an extra block
        {QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {QString(64, u'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        // Windows-1252 bytes: "ó" is F3, "€" is 80
        {QStringLiteral("Entrada9Revisión2"), "01C08A4FFE7066364199D1E276FF43BED89033A3"},
        {QStringLiteral("€"), "C78EBD3C85A39A596D9F5CFD2B8D240BC1B9C125"},
        // a character Windows-1252 cannot hold counts as "?"
        {QStringLiteral("a\u0109b"), "C644E1A4FF342FC6853CA057C84AE4B022C8678D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(Sha(c.texto), QString::fromLatin1(c.digest));
    }
}

// IdSO is a global, saved first and restored after the loop; EXPECT failures do not stop the loop,
// so the restore runs even when a case fails.
TEST(Plataforma, NamesThePlatformIdentifier)
{
    const std::int32_t saved = IdSO;
    const struct {
        std::int32_t id;
        const char* nombre;
    } cases[] = {
        {0, "Win32s on Windows 3.1x"}, {1, "Windows 95/98"}, {2, "Windows NT"}, {3, "Desconocido"}, {-1, "Desconocido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        IdSO = c.id;
        EXPECT_EQ(Plataforma(), QString::fromLatin1(c.nombre));
    }
    IdSO = saved;
    // Linux takes the branch of the system's tone function.
    EXPECT_EQ(SistemaOperativo(), 2);
    // Calling SistemaOperativo also stores the identifier in IdSO.
    EXPECT_EQ(IdSO, 2);
}

// The sink records each started tone as a frequency and length pair; TearDown removes it so no
// later test writes into a destroyed vector.
class Tonos : public ::testing::Test {
protected:
    void SetUp() override
    {
        nrv::SetToneSink([this](const nrv::ToneRecord& r) { tonos.push_back({r.frequency, r.milliseconds}); });
    }
    void TearDown() override { nrv::SetToneSink({}); }
    std::vector<std::pair<int, int>> tonos;
};

// Lower bounds are the sum of the tone lengths, 150 + 150 + 200 = 500 and 3 × 250 = 750 ms; the
// patterns get 400 ms of scheduling slack above that, and a call that plays nothing must return
// within 50 ms.
TEST_F(Tonos, PatternsPlayTheirTonesAndBlockForTheirLength)
{
    using T = std::vector<std::pair<int, int>>;
    const struct {
        const char* nombre;
        std::function<void()> llamada;
        T esperados;
        qint64 minMs, maxMs;
    } cases[] = {
        {"AvisoBeep(0)", [] { AvisoBeep(0); }, T{{600, 150}, {700, 150}, {900, 200}}, 500, 900},
        {"AvisoBeep(1)", [] { AvisoBeep(1); }, T{{500, 250}, {500, 250}, {700, 250}}, 750, 1150},
        {"AvisoBeep(2)", [] { AvisoBeep(2); }, T{}, 0, 50},
        // below 19 Hz no tone starts, but the wait still happens
        {"Sonido(18,100)", [] { Sonido(18, 100); }, T{}, 100, 300},
        {"Sonido(19,20)", [] { Sonido(19, 20); }, T{{19, 20}}, 20, 220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nombre);
        // The vector is cleared for each case so each comparison sees only that call's tones.
        tonos.clear();
        QElapsedTimer t;
        t.start();
        c.llamada();
        const qint64 ms = t.elapsed();
        EXPECT_EQ(tonos, c.esperados);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
    }
}

// Expected values for the library come from ReadFileVersion, so the test checks that GetBuildInfo
// agrees with it rather than with fixed numbers.
TEST(GetBuildInfo, ReadsTheFourPartsOrZeroWithoutVersion)
{
    nrvtest::TempEnv env;
    env.writeFile(QStringLiteral("plain.txt"), "no version here\r\n");
    const QString lib = nrvtest::buildBin() + QStringLiteral("/libBrena.so");
    const nrv::FileVersion v = nrv::ReadFileVersion(lib);
    ASSERT_TRUE(v.present) << lib.toStdString();

    const struct {
        QString file;
        int v1, v2, v3, v4;
    } cases[] = {
        {lib, v.major, v.minor, v.release, v.build},
        {env.path(QStringLiteral("plain.txt")), 0, 0, 0, 0},
        {env.path(QStringLiteral("missing.so")), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Starting at 9 shows whether GetBuildInfo writes zeros on failure or leaves the outputs
        // alone.
        std::uint16_t v1 = 9, v2 = 9, v3 = 9, v4 = 9;
        GetBuildInfo(c.file, v1, v2, v3, v4);
        EXPECT_EQ(v1, c.v1);
        EXPECT_EQ(v2, c.v2);
        EXPECT_EQ(v3, c.v3);
        EXPECT_EQ(v4, c.v4);
    }

    // Without version data in the running binary, VersionAsString must give 0.0.0.0.
    const nrv::FileVersion self = nrv::RunningVersion();
    EXPECT_EQ(VersionAsString(), QStringLiteral("%1.%2.%3.%4")
                                     .arg(self.present ? self.major : 0)
                                     .arg(self.present ? self.minor : 0)
                                     .arg(self.present ? self.release : 0)
                                     .arg(self.present ? self.build : 0));
}

// One trailing slash is dropped unless the path is the root, and a dialog result of 2 gives an
// empty string.
TEST(EligeDir, ChosenFolderWithoutFinalSlashOrEmptyWhenCancelled)
{
    const struct {
        int resultado;
        const char* elegido;
        const char* esperado;
    } cases[] = {
        {1, "/srv/nrv/Datos/", "/srv/nrv/Datos"},
        {1, "/srv/nrv/Datos", "/srv/nrv/Datos"},
        {1, "/", "/"},
        {2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elegido);
        // Resetting for each case makes Shown hold only this call's dialogs and queues exactly one
        // answer.
        nrv::ModalScript::Reset();
        nrv::ModalScript::Queue(c.resultado, QString::fromLatin1(c.elegido));
        EXPECT_EQ(EligeDir(), QString::fromLatin1(c.esperado));
        ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
        const nrv::ModalRequest& r = nrv::ModalScript::Shown().front();
        EXPECT_EQ(r.kind, nrv::ModalKind::SelectDirectory);
        // The prompt may be carried in either the caption or the text of the request.
        EXPECT_TRUE(r.caption == QStringLiteral("Indique el directorio de datos") ||
                    r.text == QStringLiteral("Indique el directorio de datos"));
    }
    // The final reset leaves no queued answer or shown dialog for later tests.
    nrv::ModalScript::Reset();
}

} // namespace
