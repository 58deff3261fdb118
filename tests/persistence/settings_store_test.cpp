// The settings file: the entries the program keeps there, their fallbacks when the file
// cannot be used, and the user's default board.

#include "domain/payslip.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace qv {
namespace {

const std::vector<int> kAllMonths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class SettingsTest : public ::testing::Test {
protected:
    QString path() const { return SettingsStore::defaultFilePath(dir.path()); }
    // A settings path that cannot be read: a directory stands where the file should be.
    SettingsStore unreadable() {
        const QString blocked = dir.filePath(QStringLiteral("blocked.ini"));
        QDir().mkpath(blocked);
        return SettingsStore(blocked);
    }
    // Readable (nothing there) but not writable: its folder would have to be a file.
    SettingsStore unwritable() {
        QFile file(dir.filePath(QStringLiteral("plain-file")));
        file.open(QIODevice::WriteOnly);
        return SettingsStore(dir.filePath(QStringLiteral("plain-file/settings.ini")));
    }
    QByteArray rawFile() {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST(BatchMonths, Normalisation) {
    const struct {
        const char* json;
        std::vector<int> months;
    } cases[] = {
        {"[3,1,2]", {1, 2, 3}},
        {"[12,12,\"5\",\" 7 \",5.0]", {5, 7, 12}},
        {"[0,13,2.5,-1,\"x\",\"\",null,true,[4],{\"m\":4}]", kAllMonths},
        {"[]", kAllMonths},
        {"{\"months\":[1]}", kAllMonths},
        {"\"1,2\"", kAllMonths},
        {"6", kAllMonths},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.json);
        EXPECT_EQ(normalizeBatchMonths(Json::parse(tc.json)), tc.months);
    }
}

TEST_F(SettingsTest, BatchMonthsAreStoredNormalisedAndReadBackWithFallbacks) {
    SettingsStore settings(path());
    EXPECT_EQ(readBatchPayrollMonths(&settings), kAllMonths);
    EXPECT_EQ(saveBatchPayrollMonths(&settings, std::vector<int>{9, 3, 3, 0}),
              (std::vector<int>{3, 9}));
    EXPECT_EQ(settings.read(settingskeys::kBatchPayrollMonths),
              std::optional<std::string>("[3,9]"));
    EXPECT_EQ(readBatchPayrollMonths(&settings), (std::vector<int>{3, 9}));

    for (const char* stored : {"", "not json", "[99]"}) {
        SCOPED_TRACE(stored);
        settings.write(settingskeys::kBatchPayrollMonths, stored);
        EXPECT_EQ(readBatchPayrollMonths(&settings), kAllMonths);
    }

    SettingsStore broken = unreadable();
    EXPECT_EQ(readBatchPayrollMonths(&broken), kAllMonths);
    SettingsStore readOnly = unwritable();
    EXPECT_EQ(saveBatchPayrollMonths(&readOnly, std::vector<int>{2}), std::vector<int>{2});
    EXPECT_EQ(readBatchPayrollMonths(nullptr), kAllMonths);
}

TEST_F(SettingsTest, EntriesUseTheirExactKeys) {
    SettingsStore settings(path());
    rememberWorkspace(&settings, "ws_0123456789ab");
    saveBatchPayrollMonths(&settings, std::vector<int>{1});
    saveDefaultLayout(&settings, builtInDefaultLayout());
    const QByteArray raw = rawFile();
    EXPECT_TRUE(raw.contains("malverd-helper-last-ws=ws_0123456789ab")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("quorvane-batch-payroll-months=")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("malverd-helper-default-layout=")) << raw.toStdString();
    EXPECT_EQ(recallWorkspace(&settings), std::optional<std::string>("ws_0123456789ab"));
    // Values with quotes, commas and Chinese text come back unchanged.
    const std::string text = R"({"a":"单位, \"甲\"","b":[1,2]})";
    settings.write("quorvane-probe", text);
    EXPECT_EQ(SettingsStore(path()).read("quorvane-probe"), text);
}

TEST_F(SettingsTest, PayslipDeductionsArePerUnitWithDefaults) {
    SettingsStore settings(path());
    const std::vector<std::string> defaults = defaultPayslipDeductions();
    EXPECT_EQ(readPayslipDeductions(&settings, "org_a"), defaults);
    savePayslipDeductions(&settings, "org_a", {"commercialHealth", "pension", "childEducation"});
    savePayslipDeductions(&settings, "org_b", {});
    EXPECT_EQ(readPayslipDeductions(&settings, "org_a"),
              (std::vector<std::string>{"pension", "commercialHealth"}));
    // A unit that took nothing but the tax keeps that choice.
    EXPECT_EQ(readPayslipDeductions(&settings, "org_b"), std::vector<std::string>{});
    EXPECT_EQ(readPayslipDeductions(&settings, "org_c"), defaults);
    EXPECT_TRUE(rawFile().contains("quorvane-payslip-org_a=")) << rawFile().toStdString();

    settings.write("quorvane-payslip-org_d", "not json");
    EXPECT_EQ(readPayslipDeductions(&settings, "org_d"), defaults);
    SettingsStore broken = unreadable();
    EXPECT_EQ(readPayslipDeductions(&broken, "org_a"), defaults);
    SettingsStore readOnly = unwritable();
    savePayslipDeductions(&readOnly, "org_a", {"pension"}); // ignored, no throw
}

TEST_F(SettingsTest, AStoreThatCannotBeUsedFallsBackSilently) {
    SettingsStore broken = unreadable();
    EXPECT_FALSE(broken.isUsable());
    EXPECT_THROW(broken.read(settingskeys::kLastWorkspace), SettingsError);
    rememberWorkspace(&broken, "ws_x");
    EXPECT_EQ(recallWorkspace(&broken), std::nullopt);
    EXPECT_EQ(readLegacyImage(&broken), std::nullopt);
    EXPECT_EQ(loadDefaultLayout(&broken), builtInDefaultLayout());
    EXPECT_THROW(saveDefaultLayout(&broken, builtInDefaultLayout()), SettingsError);

    SettingsStore readOnly = unwritable();
    EXPECT_TRUE(readOnly.isUsable());
    EXPECT_THROW(readOnly.write(settingskeys::kLastWorkspace, "ws_x"), SettingsError);
}

TEST_F(SettingsTest, LegacyImageIsReadOnlyWhenItDecodes) {
    SettingsStore settings(path());
    EXPECT_EQ(readLegacyImage(&settings), std::nullopt);
    settings.write(settingskeys::kLegacyImage, "");
    EXPECT_EQ(readLegacyImage(&settings), std::nullopt);
    settings.write(settingskeys::kLegacyImage, "U1FMaXRl!!");
    EXPECT_EQ(readLegacyImage(&settings), std::nullopt);
    settings.write(settingskeys::kLegacyImage, "U1FMaXRlIGZvcm1hdCAz");
    EXPECT_EQ(readLegacyImage(&settings), std::optional<QByteArray>("SQLite format 3"));
}

TEST_F(SettingsTest, DefaultLayoutReadsOlderFormsAndFallsBack) {
    auto settings = std::make_shared<SettingsStore>(path());
    EXPECT_EQ(loadDefaultLayout(settings.get()), builtInDefaultLayout());

    // A bare node list (older form) is accepted and completed, without a view.
    settings->write(settingskeys::kDefaultLayout,
                    R"([{"id":"node_roster","type":"roster","position":{"x":1,"y":2},)"
                    R"("width":300,"height":400,"data":{"label":"员工花名册"}}])");
    BoardLayout bare = loadDefaultLayout(settings.get());
    EXPECT_EQ(bare.nodes.size(), defaultBoardNodes().size());
    EXPECT_EQ(bare.nodes[0].position, (BoardPosition{1, 2}));
    EXPECT_EQ(bare.viewport, std::nullopt);
    for (const char* unusable : {"[]", "{\"nodes\":[]}", "oops"}) {
        settings->write(settingskeys::kDefaultLayout, unusable);
        EXPECT_EQ(loadDefaultLayout(settings.get()), builtInDefaultLayout()) << unusable;
    }
}

} // namespace
} // namespace qv
