/*
 * Builds the page on which an address step is edited: four text boxes and a radio group. fill
 * copies a step definition into the widgets and store copies them back, the texts passing through
 * SetPageBytes and PageBytes. The radio ids are the CnvKind values themselves, and a value without
 * a button survives a round trip untouched.
 */
#include "ui/step_page_address.h"

#include "processing/address_step.h"
#include "ui/cp932_text.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>

#include <array>

namespace quillon {

namespace {

// A caption's position is its radio id and so the CnvKind that store writes; reordering the
// captions would change what stored steps show.
constexpr std::array<const char*, 5> kChoiceCaptions = {"住所を正規化 (二丁目)", "4ﾌｨｰﾙﾄﾞに分割",
                                                        "照合のみ", "簡略形 (2-36-4)",
                                                        "簡略形で4ﾌｨｰﾙﾄﾞに分割"};

class AddressPage final : public StepPage {
public:
    explicit AddressPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld7Edit = MakePageEdit(this, "Fld7Edit");
        PostEdit = MakePageEdit(this, "PostEdit");
        LevelEdit = MakePageEdit(this, "LevelEdit");
        Comm7Edit = MakePageEdit(this, "Comm7Edit");
        PostEdit->setMaximumWidth(48);
        LevelEdit->setMaximumWidth(48);
        QStringList captions;
        for (int i = 0; i < static_cast<int>(kChoiceCaptions.size()); ++i)
            captions << AddressChoiceCaption(i);
        // One column: two of these captions side by side are wider than the editor.
        AddrRG = MakeRadioGroup(this, "AddrRG", QStringLiteral("書式"), captions, 1, m_choice);
        AddLabelled(grid, 0, QStringLiteral("住所ﾌｨｰﾙﾄﾞ"), Fld7Edit);
        AddLabelled(grid, 1, QStringLiteral("郵便番号ﾌｨｰﾙﾄﾞ"), PostEdit);
        AddLabelled(grid, 2, QStringLiteral("照合ﾚﾍﾞﾙﾌｨｰﾙﾄﾞ"), LevelEdit);
        AddLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm7Edit);
        grid->addWidget(AddrRG, 4, 0, 1, 2);
        grid->setRowStretch(5, 1);
        watch(Fld7Edit);
        watch(PostEdit);
        watch(LevelEdit);
        watch(m_choice);
        watchComment(Comm7Edit);
    }

    bool fill(const TProcDef& def) override {
        // The group has the ids 0 to 4, so a CnvKind of 5 gets a null button here.
        if (QAbstractButton* choice = m_choice->button(def.CnvKind)) {
            choice->setChecked(true);
        } else {
            // A choice this program does not offer shows none chosen and stays as read.
            m_choice->setExclusive(false);
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted around this step and restored at once.
            if (QAbstractButton* checked = m_choice->checkedButton())
                checked->setChecked(false);
            m_choice->setExclusive(true);
        }
        SetPageBytes(Fld7Edit, def.Fields);
        SetPageBytes(PostEdit, def.Param1);
        SetPageBytes(LevelEdit, def.Param2);
        SetPageBytes(Comm7Edit, def.Comment);
        return true;
    }

    void store(TProcDef& def) const override {
        // checkedId is -1 while no button is checked. CnvKind then keeps what the caller's
        // definition already holds, so the caller has to pass in the step being edited and not a
        // blank one.
        if (m_choice->checkedId() >= 0)
            def.CnvKind = static_cast<std::uint8_t>(m_choice->checkedId());
        def.Fields = PageBytes(Fld7Edit);
        def.Param1 = PageBytes(PostEdit);
        def.Param2 = PageBytes(LevelEdit);
        def.Comment = PageBytes(Comm7Edit);
    }

private:
    QLineEdit* Fld7Edit;
    QLineEdit* PostEdit;
    QLineEdit* LevelEdit;
    QLineEdit* Comm7Edit;
    QGroupBox* AddrRG;
    QButtonGroup* m_choice;
};

} // namespace

QString AddressChoiceCaption(int choice) {
    if (choice < 0 || choice >= static_cast<int>(kChoiceCaptions.size()))
        return {};
    return QString::fromUtf8(kChoiceCaptions[static_cast<std::size_t>(choice)]);
}

StepPage* MakeAddressPage(StepPageHost& host) {
    return new AddressPage(host);
}

void AddressStartValues(TProcDef& def) {
    def.Fields = "1";
    def.CnvKind = kAddressCanonical;
    // A comment is kept as encoded bytes, the form that SetPageBytes decodes, so the literal is
    // encoded here.
    def.Comment = EncodeText(QStringLiteral("住所正規化"));
}

} // namespace quillon
