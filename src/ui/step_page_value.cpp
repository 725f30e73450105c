/*
 * Builds the page on which a value-replacement step is edited, with one box each for the fields,
 * the list file's name and the comment. fill and store carry them between the widgets and Fields,
 * Param1 and Comment of a step definition, and leave its other members alone.
 */
#include "ui/step_page_value.h"

#include "ui/cp932_text.h"

#include <QGridLayout>
#include <QLineEdit>

namespace quillon {

namespace {

class ValuePage final : public StepPage {
public:
    explicit ValuePage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld9Edit = MakePageEdit(this, "Fld9Edit");
        Lst9Edit = MakePageEdit(this, "Lst9Edit");
        Comm9Edit = MakePageEdit(this, "Comm9Edit");
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld9Edit);
        AddLabelled(grid, 1, QStringLiteral("置換ﾘｽﾄ"), Lst9Edit);
        AddLabelled(grid, 2, QStringLiteral("ｺﾒﾝﾄ"), Comm9Edit);
        grid->setRowStretch(3, 1);
        watch(Fld9Edit);
        watch(Lst9Edit);
        watchComment(Comm9Edit);
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld9Edit, def.Fields);
        SetPageBytes(Lst9Edit, def.Param1);
        SetPageBytes(Comm9Edit, def.Comment);
        return true;
    }

    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld9Edit);
        def.Param1 = PageBytes(Lst9Edit);
        def.Comment = PageBytes(Comm9Edit);
    }

private:
    QLineEdit* Fld9Edit;
    QLineEdit* Lst9Edit;
    QLineEdit* Comm9Edit;
};

} // namespace

StepPage* MakeValuePage(StepPageHost& host) {
    return new ValuePage(host);
}

void ValueStartValues(TProcDef& def) {
    // Replaces the "All" that NewProcDef sets before it calls this, so a new step starts on the
    // first field alone.
    def.Fields = "1";
    def.Param1 = "Values.txt";
    def.Comment = EncodeText(QStringLiteral("値の置換"));
}

} // namespace quillon
