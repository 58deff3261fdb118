#pragma once

#include <QString>

#include <vector>

#include "exchange/declaration_templates.h"
#include "ui/widgets/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {

// What the clerk asked "申报导出" for.
struct DeclarationChoice {
    int month = 1;
    std::vector<DeclarationTemplate> templates;
    BonusExportMethod bonusMethod = BonusExportMethod::Recommended;
    bool xlsx = false; // .xls (the client's own format) unless asked otherwise
    QString folder;
    bool operator==(const DeclarationChoice&) const = default;
};

// The file a template is written to in the chosen folder.
QString declarationFilePath(const DeclarationChoice& choice, DeclarationTemplate sheet,
                            int taxYear);

// "申报导出": the month, the client's three templates, the file format and the folder. It
// only collects the choice; the report buttons write the files. Only 取消 and 导出 close it.
class DeclarationExportDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeclarationExportDialog)
public:
    // paymentTemplates[m − 1]: the payment templates month m has rows for (a category paid
    // that month); the payments' check box offers them for the month chosen.
    DeclarationExportDialog(QWidget* host, int taxYear, const DeclarationChoice& initial,
                            std::vector<std::vector<DeclarationTemplate>> paymentTemplates = {});

    DeclarationChoice choice() const;

Q_SIGNALS:
    // 导出 with a template ticked and a folder that exists (true), or 取消 (false).
    void finished(bool accepted);

private:
    void refresh();
    void chooseFolder();

    int m_taxYear = 0;
    QComboBox* m_month = nullptr;
    QCheckBox* m_wage = nullptr;
    QCheckBox* m_bonus = nullptr;
    QCheckBox* m_person = nullptr;
    QCheckBox* m_payments = nullptr;
    QLabel* m_paymentsNote = nullptr;
    std::vector<std::vector<DeclarationTemplate>> m_paymentTemplates;
    QRadioButton* m_recommended = nullptr;
    QRadioButton* m_bestSplit = nullptr;
    QRadioButton* m_xls = nullptr;
    QRadioButton* m_xlsx = nullptr;
    QLineEdit* m_folder = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace qv
