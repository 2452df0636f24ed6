#pragma once
// The window "Histórico de alterações": who changed what in the tables the screen keeps,
// newest first, a page at a time, each field named by its caption on the screen.
#include <QDialog>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;
class TClientDataSet;
class TField;

// One table whose history the window offers, and the record set that names its fields.
struct HistoricoTabela {
    QString titulo;  // as the list offers it
    QString tabela;  // the table on the server
    const TClientDataSet* dataSet = nullptr;
};

class TfrmHistAlteracao : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPagina = 100;  // rows asked for at a time

    // `chamada` calls GetHistAlteracao with its arguments and returns the checked payload.
    // The window opens on the table `inicial`.
    TfrmHistAlteracao(QWidget* parent, QList<HistoricoTabela> tabelas, const QString& inicial,
                      std::function<QJsonValue(const QJsonArray&)> chamada);

    QComboBox* cbbTabela;
    QTableWidget* grdHistorico;
    QPushButton* btnMaisAntigos;
    QPushButton* btnFechar;

    // Shows the newest page of the chosen table's history.
    void Carrega();
    // Adds the next, older page.
    void CarregaMaisAntigos();

private:
    void AcrescentaPagina();
    const TField* Campo(const QString& campo) const;  // the record set's field, when it has one
    QString Legenda(const QString& campo) const;
    QString Texto(const QString& campo, const QVariant& valor) const;

    QList<HistoricoTabela> tabelas_;
    std::function<QJsonValue(const QJsonArray&)> chamada_;
};
