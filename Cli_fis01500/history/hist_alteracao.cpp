/*
 * Shows the change history of one table at a time in a read-only grid, fetched from the server
 * page by page through a callback given to the constructor. Choosing a table empties the grid and
 * loads its first page; the older-entries button appends the next one. The grid's row count serves
 * as the offset of the next request, so rows must not be added or removed by other means. Field
 * captions and date formatting come from the data set attached to the selected table, with the raw
 * name and text as fallback.
 */
#include "hist_alteracao.h"

#include "platform/data/client_data_set.h"
#include "platform/data/packet.h"
#include "platform/ui/guard.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The grid's columns, in order.
enum Coluna { kDataHora, kUsuario, kOperacao, kRegistro, kCampo, kAnterior, kNovo, kColunas };

// Case matters in these patterns: MM is the month, mm the minutes, and HH the 24-hour clock.
const QString kFormatoData = QStringLiteral("dd/MM/yyyy");
const QString kFormatoDataHora = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// Any code other than "I" or "E", an empty one included, is shown as a change.
QString operacao(const QString& codigo)
{
    if (codigo == QLatin1String("I")) return QStringLiteral("Inclusão");
    if (codigo == QLatin1String("E")) return QStringLiteral("Exclusão");
    return QStringLiteral("Alteração");
}

}  // namespace

// The callback must not be empty, as it is called without a test. The data sets in the list are
// used through plain pointers and must outlive the dialog.
TfrmHistAlteracao::TfrmHistAlteracao(QWidget* parent, QList<HistoricoTabela> tabelas, const QString& inicial,
                                     std::function<QJsonValue(const QJsonArray&)> chamada)
    : QDialog(parent), tabelas_(std::move(tabelas)), chamada_(std::move(chamada))
{
    setObjectName(QStringLiteral("frmHistAlteracao"));
    setWindowTitle(QStringLiteral("Histórico de alterações"));
    // The dialog deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 480);

    auto* lblTabela = new QLabel(QStringLiteral("&Tabela:"), this);
    lblTabela->setObjectName(QStringLiteral("lblTabela"));
    cbbTabela = new QComboBox(this);
    cbbTabela->setObjectName(QStringLiteral("cbbTabela"));
    // Items are added in list order because Campo uses the combo's index to find the entry in
    // tabelas_; sorting the combo would break that match.
    for (const HistoricoTabela& t : tabelas_) cbbTabela->addItem(t.titulo, t.tabela);
    lblTabela->setBuddy(cbbTabela);

    grdHistorico = new QTableWidget(0, kColunas, this);
    grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
    grdHistorico->setHorizontalHeaderLabels({QStringLiteral("Data/Hora"), QStringLiteral("Usuário"), QStringLiteral("Operação"),
                                             QStringLiteral("Registro"), QStringLiteral("Campo"), QStringLiteral("Valor Anterior"),
                                             QStringLiteral("Valor Novo")});
    grdHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistorico->verticalHeader()->hide();
    grdHistorico->horizontalHeader()->setStretchLastSection(true);

    btnMaisAntigos = new QPushButton(QStringLiteral("&Mais antigos"), this);
    btnMaisAntigos->setObjectName(QStringLiteral("btnMaisAntigos"));
    btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));

    auto* topo = new QHBoxLayout;
    topo->addWidget(lblTabela);
    topo->addWidget(cbbTabela, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btnMaisAntigos);
    botoes->addStretch(1);
    botoes->addWidget(btnFechar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(grdHistorico, 1);
    layout->addLayout(botoes);

    // An unknown initial table gives -1, which becomes 0, the first entry. The index is set before
    // the signal is connected, so the constructor itself triggers no load.
    cbbTabela->setCurrentIndex(qMax(0, cbbTabela->findData(inicial)));
    // Loading calls the server and may throw, and an exception must not escape into Qt's event
    // loop, hence the guarded connection.
    connectGuarded(cbbTabela, &QComboBox::currentIndexChanged, this, [this] { Carrega(); });
    connectGuarded(btnMaisAntigos, &QPushButton::clicked, this, [this] { CarregaMaisAntigos(); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmHistAlteracao::Carrega()
{
    // Clearing first brings the offset back to 0; otherwise the new table's history would start
    // part-way through.
    grdHistorico->setRowCount(0);
    AcrescentaPagina();
}

// If the total is an exact multiple of kPagina, the last full page leaves the button enabled, and
// one more click adds nothing and disables it.
void TfrmHistAlteracao::CarregaMaisAntigos()
{
    AcrescentaPagina();
}

void TfrmHistAlteracao::AcrescentaPagina()
{
    const QString tabela = cbbTabela->currentData().toString();
    const QJsonArray args{tabela, QString(), QString(), grdHistorico->rowCount(), kPagina};
    const DataPacket pagina = DataPacket::fromJson(chamada_(args));
    // Positions are looked up by name, so the server may order the columns freely, but all seven
    // must be present because at() needs a valid index.
    const int dt = pagina.indexOf(QStringLiteral("DTALTERACAO"));
    const int login = pagina.indexOf(QStringLiteral("NMLOGIN"));
    const int tipo = pagina.indexOf(QStringLiteral("IDTPALTERACAO"));
    const int chave = pagina.indexOf(QStringLiteral("DSCHAVE"));
    const int campo = pagina.indexOf(QStringLiteral("NMCAMPO"));
    const int antigo = pagina.indexOf(QStringLiteral("DSVALORANTIGO"));
    const int novo = pagina.indexOf(QStringLiteral("DSVALORNOVO"));
    for (const QVariantList& r : pagina.rows) {
        // The server keeps the time in UTC; the user reads it in local time.
        QDateTime quando = r.at(dt).toDateTime();
        // Only labels the value as UTC without shifting it; toLocalTime then converts, so 15:00
        // reads 12:00 at UTC-3.
        quando.setTimeSpec(Qt::UTC);
        const QString nomeCampo = r.at(campo).toString();
        // The order must follow the Coluna enum and the header labels.
        const QStringList celulas{quando.toLocalTime().toString(kFormatoDataHora),
                                  r.at(login).toString(),
                                  operacao(r.at(tipo).toString()),
                                  r.at(chave).toString(),
                                  Legenda(nomeCampo),
                                  Texto(nomeCampo, r.at(antigo)),
                                  Texto(nomeCampo, r.at(novo))};
        const int linha = grdHistorico->rowCount();
        grdHistorico->insertRow(linha);
        for (int c = 0; c < celulas.size(); ++c) grdHistorico->setItem(linha, c, new QTableWidgetItem(celulas.at(c)));
    }
    grdHistorico->resizeColumnsToContents();
    // A short page is the last one.
    btnMaisAntigos->setEnabled(pagina.rows.size() == kPagina);
}

// Returns null when the table has no data set or the field is not in it; both callers test for
// that.
const TField* TfrmHistAlteracao::Campo(const QString& campo) const
{
    const TClientDataSet* ds = tabelas_.value(cbbTabela->currentIndex()).dataSet;
    return ds ? ds->FindField(campo) : nullptr;
}

QString TfrmHistAlteracao::Legenda(const QString& campo) const
{
    const TField* f = Campo(campo);
    return f ? f->DisplayLabel() : campo;
}

QString TfrmHistAlteracao::Texto(const QString& campo, const QVariant& valor) const
{
    // The history keeps dates in ISO 8601; the screen shows them as its date edits do.
    const TField* f = Campo(campo);
    const QString texto = valor.toString();
    if (!f || texto.isEmpty()) return texto;
    if (f->DataType() == FieldType::Date || f->DataType() == FieldType::DateTime) {
        // Text that does not parse as a date is shown as stored.
        const QDateTime dt = normalizeValue(texto, FieldType::DateTime).toDateTime();
        if (!dt.isValid()) return texto;
        // A time of 00:00:00 is dropped even for a date-time field, while 14:30:00 is shown.
        // Unlike the change time, these values are not converted from UTC.
        return dt.time() == QTime(0, 0) ? dt.toString(kFormatoData) : dt.toString(kFormatoDataHora);
    }
    return texto;
}
