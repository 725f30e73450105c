/*
 * Builds the page on which a phone-number step is edited: the fields to convert, the region, the
 * field for the invalid mark, a comment and the form. fill and store carry these between the
 * widgets and a step definition. The radio ids follow PhoneForm, and m_shownChoice remembers a
 * choice beyond the last form so that store does not replace it with the form shown in its place.
 */
#include "ui/step_page_phone.h"

#include "processing/phone_number.h"
#include "ui/cp932_text.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <string>

namespace quillon {

namespace {

// The forms in PhoneForm order, as the radio group names them.
QStringList formCaptions() {
    // The position of a caption is its radio id, which store writes as CnvKind; the list has to
    // keep PhoneForm's order and needs an entry for each form up to CheckOnly, as fill uses the
    // button without a null check.
    return {QStringLiteral("国内形式 (03-1234-5678)"), QStringLiteral("数字のみ (0312345678)"),
            QStringLiteral("国際形式 (+81312345678)"),
            QStringLiteral("国際形式・空白区切り (+81 3-1234-5678)"),
            QStringLiteral("検査のみ (書き換えない)")};
}

class PhonePage final : public StepPage {
public:
    explicit PhonePage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld8Edit = MakePageEdit(this, "Fld8Edit");
        Region8Edit = MakePageEdit(this, "Region8Edit");
        Region8Edit->setMaxLength(2);
        Region8Edit->setMaximumWidth(48);
        Region8Edit->setToolTip(QStringLiteral("国・地域の2文字 (空欄は JP)"));
        Mark8Edit = MakePageEdit(this, "Mark8Edit");
        Mark8Edit->setMaximumWidth(96);
        Mark8Edit->setToolTip(
            QStringLiteral("無効な電話番号のﾚｺｰﾄﾞに「無効な電話番号」と書くﾌｨｰﾙﾄﾞ番号 "
                           "(空欄は書かない)"));
        Comm8Edit = MakePageEdit(this, "Comm8Edit");
        PhoneRG =
            MakeRadioGroup(this, "PhoneRG", QStringLiteral("書式"), formCaptions(), 1, m_formGroup);
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld8Edit);
        AddLabelled(grid, 1, QStringLiteral("地域"), Region8Edit);
        AddLabelled(grid, 2, QStringLiteral("無効を記すﾌｨｰﾙﾄﾞ"), Mark8Edit);
        AddLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm8Edit);
        grid->addWidget(PhoneRG, 4, 0, 1, 2);
        grid->setRowStretch(5, 1);
        watch(Fld8Edit);
        watch(Region8Edit);
        watch(Mark8Edit);
        watchComment(Comm8Edit);
        watch(m_formGroup);
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld8Edit, def.Fields);
        SetPageBytes(Region8Edit, def.Param1);
        SetPageBytes(Mark8Edit, def.Param2);
        SetPageBytes(Comm8Edit, def.Comment);
        // A choice beyond the last form checks only, as the step runs it.
        const int form = def.CnvKind <= static_cast<int>(PhoneForm::CheckOnly)
                             ? def.CnvKind
                             : static_cast<int>(PhoneForm::CheckOnly);
        m_formGroup->button(form)->setChecked(true);
        // Kept because the checked button alone cannot tell a real CheckOnly from a larger number
        // shown as CheckOnly.
        m_shownChoice = def.CnvKind;
        return true;
    }

    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld8Edit);
        def.Param1 = PageBytes(Region8Edit);
        def.Param2 = PageBytes(Mark8Edit);
        def.Comment = PageBytes(Comm8Edit);
        // A stored choice the page cannot show stays, unless another form was chosen.
        const int chosen = m_formGroup->checkedId();
        // A step filled with a choice beyond CheckOnly shows the CheckOnly button; while that
        // button is checked, CnvKind is not written. Picking the first form instead writes 0, and
        // a step that came with a known form gets its button's id.
        if (!(m_shownChoice > static_cast<int>(PhoneForm::CheckOnly) &&
              chosen == static_cast<int>(PhoneForm::CheckOnly)))
            def.CnvKind = static_cast<std::uint8_t>(chosen);
    }

private:
    QLineEdit* Fld8Edit;
    QLineEdit* Region8Edit;
    QLineEdit* Mark8Edit;
    QLineEdit* Comm8Edit;
    QGroupBox* PhoneRG;
    QButtonGroup* m_formGroup;
    int m_shownChoice = 0; // the choice of the step the page was filled from
};

} // namespace

StepPage* MakePhonePage(StepPageHost& host) {
    return new PhonePage(host);
}

void PhoneStartValues(TProcDef& def) {
    // NewProcDef has set "All" before it calls this, so the text has to be removed and not just
    // left alone.
    def.Fields.clear();
    def.Param1 = std::string(kDefaultPhoneRegion);
    def.Comment = EncodeText(QStringLiteral("電話番号を統一"));
}

} // namespace quillon
