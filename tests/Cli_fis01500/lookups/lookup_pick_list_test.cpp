// A look-up query behind a search list and a description box, as the screen uses it:
// the pick list shows its visible fields with their titles and widths, a picked row
// becomes the query's current row, and a box bound to its data source shows that row.
#include "lookup_fixture.h"

#include "Cli_fis01500/lookups/lookup_queries.h"
#include "platform/data/client_data_set.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/pesquisar.h"
#include "platform/ui/scripted_dialogs.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(LookupPickList, ListsVisibleFieldsAndPicksTheCurrentRowShownByTheDescriptionBox)
{
    LookupFixtureDb fixture("sqlite");
    QObject owner;
    TADOIBQuery* qry = createQryTpOperac(&owner);
    TDataSource* dts = createLookupDataSource(qry, &owner);
    qry->SetConnection(fixture.db());
    TDBEdit dbeTpOperac;
    dbeTpOperac.SetDataSource(dts);
    dbeTpOperac.SetDataField(QStringLiteral("NMTIPOOPER"));

    qry->Close();
    qry->ParamByName(QStringLiteral("P_CDTPOPER")).Clear();
    qry->Open();

    const PickRequest request = BuildPickRequest(*qry, QStringLiteral("Tipos de Operação"), true);
    ASSERT_EQ(request.columns.size(), 2);  // IDENTRSAIDOP is hidden
    EXPECT_EQ(request.columns[0].title, QStringLiteral("Código"));
    EXPECT_EQ(request.columns[0].width, 2);
    EXPECT_EQ(request.columns[1].title, QStringLiteral("Nome"));
    EXPECT_EQ(request.columns[1].width, 40);
    ASSERT_EQ(request.rows.size(), 4);
    EXPECT_EQ(request.rows[2], (QStringList{"1", "Entrada de código curto"}));

    ScriptedDialogs dialogs;
    dialogs.pickRow(3);
    ASSERT_TRUE(Pesquisar(dts, QStringLiteral("Tipos de Operação"), false, true));
    EXPECT_EQ(qry->FieldByName(QStringLiteral("CDTIPOOPER"))->AsString(), QStringLiteral("10"));
    EXPECT_EQ(dbeTpOperac.text(), QStringLiteral("Devolução de venda"));
    EXPECT_TRUE(dbeTpOperac.isReadOnly());

    // A validation that finds nothing leaves the box empty.
    qry->Close();
    qry->ParamByName(QStringLiteral("P_CDTPOPER")).SetAsString(QStringLiteral("02"));
    qry->Open();
    EXPECT_TRUE(qry->IsEmpty());
    EXPECT_EQ(dbeTpOperac.text(), QString());
}

}  // namespace
