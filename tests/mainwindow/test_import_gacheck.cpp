// The import of device data with the group-address check dialog the program
// installs: data whose group address the project lacks open the dialog;
// "Erzeugen" makes the address and the imported object is linked to it,
// "Cancel" leaves device and project as they were.
#include "tests/device/ImportFixture.h"

#include "mainwindow/DialogRunners.h"

#include <QApplication>

namespace {

class ImportMitPruefdialog : public Import {
protected:
    void SetUp() override
    {
        Import::SetUp();
        if (HasFatalFailure())
            return;
        InstallDialogRunners(*dm);
        Link(57, kGa101);
        // The data link object 57 to an address the project lacks.
        const std::string handle = std::to_string(Objekt(57)->GetHandle());
        quelle = Aendere(Export(), [&](const std::string& line) {
            auto f = Fields(line);
            if (f[0] != handle)
                return line;
            f[20] = std::to_string(kGaNeu);
            std::string out;
            for (const auto& x : f)
                out += (out.empty() ? "" : ",") + x;
            return out;
        });
        Unlink(57, kGa101);
    }
    bool DialogGezeigt()
    {
        for (const auto& l : Log())
            if (l.find("Gruppenadressen") != std::string::npos || l.find("TFDlgGaCheck") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ImportMitPruefdialog, ErzeugenCreatesTheAddressAndLinks)
{
    // The dialog's steps in one answer.
    ui::Modal().PushAnswer("Erzeugen|OK");
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_TRUE(DialogGezeigt());
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGaNeu});
    EXPECT_EQ(DeviceLinks(57), std::vector<unsigned>{kGaNeu});
    EXPECT_EQ(ui::Modal().PendingAnswers(), 0u);
}

TEST_F(ImportMitPruefdialog, CancelLeavesDeviceAndProject)
{
    const auto records = Alles();
    const std::string host = Host();
    ui::Modal().PushAnswer("Cancel");
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Abgebrochen);
    EXPECT_TRUE(DialogGezeigt());
    EXPECT_EQ(Alles(), records);
    EXPECT_EQ(Host(), host);
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{});
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
