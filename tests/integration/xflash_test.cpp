// The X-FLASH transfer against the virtual sensor: the table file chosen through the popup hook,
// the button pressed with real input events, and the sensor's pages, request log, status line
// and progress bar checked afterwards.
#include "calib/calib.h"
#include "program_fixture.h"
#include "recorder/recorder.h"

#include <QAbstractSpinBox>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int GREEN = 0x00FF00;
constexpr int GREY = 0xA0A0A0;
constexpr int RED = 0xFF0000;
const char *const SUCCESS = "X-FLASH Data successfully written!";

tvsim::Faults silence()
{
    tvsim::Faults f;
    f.silent = true;
    return f;
}

class XFlashTest : public ProgramTest
{
protected:
    std::string path = ::testing::TempDir() + "xflash-it-" + std::to_string(::getpid()) + ".dat";
    std::vector<int> table;         // the numbers in the file
    std::vector<std::string> texts; // the status line's texts during the last press
    QTimer statusWatch;
    int fileChoices = 0;
    bool cancelChoice = false;

    void TearDown() override
    {
        statusWatch.stop();
        ProgramTest::TearDown();
        std::remove(path.c_str());
    }

    void start(tvsim::SimConfig cfg = {})
    {
        startSim(cfg);
        startProgram();
        ShowPage(pCalib);
        // Every text that stays on the status line while the transfer processes events.
        QObject::connect(&statusWatch, &QTimer::timeout, [this] {
            const std::string now = status();
            if (texts.empty() || texts.back() != now)
                texts.push_back(now);
        });
        statusWatch.start(0);
        SetPopupHooks({ nullptr, [this](const FileSelectRequest &, std::string *p) {
                           ++fileChoices;
                           if (cancelChoice)
                               return 0;
                           *p = path;
                           return 1;
                       } });
    }

    // A table of signed corrections that differs in every entry.
    void writeTable(int n)
    {
        table.clear();
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < n; ++i) {
            table.push_back((i * 37) % 4001 - 2000);
            f << table.back() << "\r\n";
        }
    }
    std::uint16_t sent(int i) const { return std::uint16_t(table[std::size_t(i)] + 32767); }

    // What the service code does on the recorder page (7351 as the time increment).
    // The service code, typed as the time increment on the recorder page.
    static void enterServiceCode()
    {
        auto *box = qobject_cast<QAbstractSpinBox *>(widget(pRec, REC_NUMinctime));
        ASSERT_NE(nullptr, box);
        // Only a change counts: a code still standing from the last use is typed anew.
        for (const char *text : { "1", "7351" }) {
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        }
        ASSERT_TRUE(isVisible(pCalib, CALIB_WriteXFLASH)) << "the service code shows the button";
        ASSERT_FALSE(isDimmed(pCalib, CALIB_WriteXFLASH));
        ASSERT_FALSE(isDimmed(pCalib, CALIB_SLOPE));
    }

    // The press runs the whole transfer inside its commit.
    void pressWrite()
    {
        sim->clearLog();
        texts.clear();
        QTest::mouseClick(widget(pCalib, CALIB_WriteXFLASH), Qt::LeftButton);
        texts.push_back(status());
    }

    std::vector<tvsim::LogEntry> requests() const
    {
        std::vector<tvsim::LogEntry> out;
        for (const auto &e : sim->requestLog())
            if (!e.stray)
                out.push_back(e);
        return out;
    }
    bool shown(const std::string &text) const
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static std::vector<PlotRecord> barPlots() { return GetGraphInfo(pPA, PA_BARGRAPH).plots; }

    void expectHiddenAgain() const
    {
        EXPECT_FALSE(isVisible(pCalib, CALIB_WriteXFLASH));
        EXPECT_TRUE(isDimmed(pCalib, CALIB_SLOPE));
    }

    // The erase first, then the blocks of pages 2..lastPage in order, each with its values.
    void expectRequestsInOrder(int lastPage, std::size_t blocks) const
    {
        const auto log = requests();
        ASSERT_EQ(1 + blocks, log.size());
        EXPECT_EQ(CMD_XFLASH_CLEAR, log[0].command);
        EXPECT_EQ(0, log[0].argument);
        for (std::uint16_t w : log[0].data)
            EXPECT_EQ(XFLASH_ERASE_PATTERN, w);
        std::size_t k = 1;
        for (int page = 2; page <= lastPage && k < log.size(); ++page) {
            for (int address = 0; address <= 248 && k < log.size(); address += 8, ++k) {
                const auto &e = log[k];
                ASSERT_EQ(CMD_XFLASH_WRITE, e.command) << k;
                ASSERT_EQ(address, e.argument) << k;
                ASSERT_EQ(page, e.data[0]) << k;
                const int index = (page - 2) * 256 + address;
                for (int v = 0; v < 8; ++v)
                    ASSERT_EQ(sent(index + v), e.data[1 + v]) << "block " << index;
            }
        }
    }
};

TEST_F(XFlashTest, FullTableLandsInPages2To9AndEndsGrey)
{
    start();
    writeTable(2048);
    enterServiceCode();
    pressWrite();

    expectRequestsInOrder(9, 256);
    for (int page = 2; page <= 9; ++page) {
        const auto words = sim->xflashPage(page);
        for (int a = 0; a < 256; ++a)
            ASSERT_EQ(sent((page - 2) * 256 + a), words[std::size_t(a)]) << page << "/" << a;
    }
    for (int page : { 0, 1, 10, 15 })
        EXPECT_EQ(std::vector<std::uint16_t>(256, 0xFFFF), sim->xflashPage(page)) << page;

    EXPECT_EQ(SUCCESS, status());
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ("clearing X-FLASH...", texts[0]);
    EXPECT_EQ("X-FLASH-cleared!", texts[1]);
    for (int page = 2; page <= 9; ++page)
        EXPECT_TRUE(shown("X-FLASH-write OK: PAGE" + std::to_string(page) + " ...")) << page;

    // The bar grew block by block and ended grey over the whole line.
    const auto plots = barPlots();
    ASSERT_EQ(256u, plots.size());
    for (std::size_t i = 0; i < 255; ++i) {
        ASSERT_EQ(GREEN, plots[i].fillColour) << i;
        ASSERT_EQ(double(8 * i), plots[i].x[1]) << i;
    }
    EXPECT_EQ(GREY, plots.back().fillColour);
    EXPECT_EQ(GREY, plots.back().colour);
    EXPECT_EQ(1.0, plots.back().x[0]);
    EXPECT_EQ(double(ccdsubpixel), plots.back().x[1]);
    double index = 0;
    GetCtrlVal(pPA, PA_ANAMAX, &index);
    EXPECT_EQ(2040.0, index);
    expectHiddenAgain();

    // CLEAR BAR empties the bar and asks the sensor nothing.
    sim->clearLog();
    QTest::mouseClick(widget(pCalib, CALIB_ReadXFLASH), Qt::LeftButton);
    EXPECT_TRUE(barPlots().empty());
    EXPECT_EQ(double(ccdsubpixel), GetGraphInfo(pPA, PA_BARGRAPH).xMax);
    EXPECT_TRUE(requests().empty());
}

TEST_F(XFlashTest, ShortTableStopsAtPage5WithoutTheEndBar)
{
    tvsim::SimConfig cfg;
    cfg.hwType = 400;
    start(cfg);
    ASSERT_EQ(400, hwtype);

    // A full-length table is one for another hardware type: refused, nothing sent.
    writeTable(2048);
    enterServiceCode();
    pressWrite();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(LinFileStatus(path, "2048 values, the sensor takes 1024"), status());
    expectHiddenAgain();

    writeTable(1024);
    enterServiceCode();
    pressWrite();
    expectRequestsInOrder(5, 128);
    for (int page = 2; page <= 5; ++page) {
        const auto words = sim->xflashPage(page);
        for (int a = 0; a < 256; ++a)
            ASSERT_EQ(sent((page - 2) * 256 + a), words[std::size_t(a)]) << page << "/" << a;
    }
    EXPECT_EQ(std::vector<std::uint16_t>(256, 0xFFFF), sim->xflashPage(6));
    EXPECT_EQ("X-FLASH-write OK: PAGE5 ...", status());
    EXPECT_FALSE(shown(SUCCESS));
    const auto plots = barPlots();
    ASSERT_EQ(128u, plots.size());
    EXPECT_EQ(GREEN, plots.back().fillColour);
    EXPECT_EQ(1016.0, plots.back().x[1]);
    expectHiddenAgain();
}

TEST_F(XFlashTest, UnconfirmedBlocksEndRedAndSaySo)
{
    start();
    writeTable(2048);
    // Two lost blocks in a row do not end the transfer. The misconfirmed one is answered as
    // page 9, address 248 - the last block's own confirmation, one block early.
    tvsim::Faults f;
    f.xflashLost = { { 4, 128 }, { 4, 136 } };
    f.xflashMisconfirmed = { { 9, 240 } };
    sim->setFaults(f);
    enterServiceCode();
    pressWrite();

    expectRequestsInOrder(9, 256);
    EXPECT_EQ("X-FLASH incomplete: 3 of 256 blocks not confirmed - repeat transfer!", status());
    EXPECT_FALSE(shown(SUCCESS));
    EXPECT_TRUE(shown("Timeout-RS-232..."));
    EXPECT_TRUE(shown("X-FLASH-write not confirmed: PAGE9/240 answered as PAGE9/248"));
    const auto plots = barPlots();
    ASSERT_EQ(1u, plots.size());
    EXPECT_EQ(RED, plots[0].fillColour);
    EXPECT_EQ(double(ccdsubpixel), plots[0].x[1]);
    for (const auto &p : plots)
        EXPECT_NE(GREY, p.fillColour);
    // The blocks around the lost ones were written all the same.
    EXPECT_EQ(sent(2 * 256 + 127), sim->xflashPage(4)[127]);
    EXPECT_EQ(0xFFFF, sim->xflashPage(4)[128]);
    EXPECT_EQ(sent(2 * 256 + 144), sim->xflashPage(4)[144]);
    expectHiddenAgain();
}

TEST_F(XFlashTest, EraseWithoutAnswerWritesNothing)
{
    start();
    writeTable(2048);
    sim->setFaults(silence());
    enterServiceCode();
    pressWrite();

    const auto log = requests();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(CMD_XFLASH_CLEAR, log[0].command);
    EXPECT_EQ(std::vector<std::uint16_t>(256, 0xFFFF), sim->xflashPage(2));
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("clearing X-FLASH...", texts[0]);
    EXPECT_EQ("X-FLASH erase not confirmed - nothing written! Repeat the transfer.", texts[1]);
    const auto plots = barPlots();
    ASSERT_EQ(1u, plots.size());
    EXPECT_EQ(RED, plots[0].fillColour);
    expectHiddenAgain();
}

TEST_F(XFlashTest, SilentSensorEndsAfterThreeBlockTimeouts)
{
    start();
    writeTable(2048);
    // The sensor answers the erase and then falls silent.
    sim->setLogCallback([this](const tvsim::LogEntry &e) {
        if (!e.stray && e.command == CMD_XFLASH_CLEAR)
            sim->setFaults(silence());
    });
    enterServiceCode();
    const double t0 = Timer();
    pressWrite();
    const double took = Timer() - t0;

    const auto log = requests();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ(CMD_XFLASH_CLEAR, log[0].command);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(CMD_XFLASH_WRITE, log[std::size_t(k)].command);
        EXPECT_EQ(8 * (k - 1), log[std::size_t(k)].argument);
    }
    EXPECT_LT(took, 10.0) << "three time-outs, not 256";
    EXPECT_TRUE(shown("X-FLASH-cleared!"));
    EXPECT_EQ("X-FLASH incomplete: 256 of 256 blocks not confirmed - repeat transfer!", status());
    EXPECT_FALSE(shown(SUCCESS));
    ASSERT_EQ(1u, barPlots().size());
    EXPECT_EQ(RED, barPlots()[0].fillColour);
    expectHiddenAgain();
}

TEST_F(XFlashTest, CancelledChoiceHidesTheButtonAndSendsNothing)
{
    start();
    cancelChoice = true;
    const std::string before = status();
    enterServiceCode();
    pressWrite();
    EXPECT_EQ(1, fileChoices);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(before, status());
    expectHiddenAgain();
}

TEST_F(XFlashTest, SecondPressDuringTheTransferStartsNothing)
{
    start();
    writeTable(2048);
    enterServiceCode();
    // Due at the first event processing, which is inside the transfer: press the button again.
    QTimer::singleShot(
        0, [] { QTest::mouseClick(CtrlWidget(pCalib, CALIB_WriteXFLASH), Qt::LeftButton); });
    pressWrite();
    EXPECT_EQ(1, fileChoices);
    expectRequestsInOrder(9, 256);
    EXPECT_EQ(SUCCESS, status());
}

} // namespace
