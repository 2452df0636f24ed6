// The two report lists of the report page: rebuilding the chosen list from the server
// and the four transfer commands. Every move is stored on the server at once, by the
// send handlers of cdsRelatImpos.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "Cli_fis01500/frame/module_globals.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/progress_window.h"

#include <QJsonArray>

void TfrmParamFiscal::MontaRelatos()
{
    // The reports the list shows keep their places, so that the click which brought the
    // focus here (and caused this rebuild) lands on the report the user saw under the
    // pointer; reports new to the list follow in the order of the reply.
    const QStringList mostrados = lsbEscolhidos->Count() == lsbCodigo.size() ? lsbCodigo : QStringList();
    lsbEscolhidos->Clear();
    lsbCodigo.clear();
    try {
        CarregaDoServidor(cdsRelatImpos, QStringLiteral("GetRelatImpos"), {medCdImposto->Text()});
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    if (cdsRelatImpos->IsEmpty()) return;
    TField* nome = cdsRelatImpos->FieldByName(QStringLiteral("DSRELATORIO"));
    TField* codigo = cdsRelatImpos->FieldByName(QStringLiteral("CDRELATORIO"));
    QStringList codigos;
    QStringList nomes;
    cdsRelatImpos->First();
    while (!cdsRelatImpos->Eof()) {
        codigos.append(codigo->AsString());
        nomes.append(nome->AsString());
        cdsRelatImpos->Next();
    }
    QList<int> ordem;
    for (const QString& mostrado : mostrados) {
        const int j = static_cast<int>(codigos.indexOf(mostrado));
        if (j >= 0 && !ordem.contains(j)) ordem.append(j);
    }
    for (int j = 0; j < codigos.size(); ++j)
        if (!ordem.contains(j)) ordem.append(j);
    for (const int j : ordem) {
        lsbEscolhidos->Add(nomes.at(j));
        lsbCodigo.append(codigos.at(j));
    }
}

void TfrmParamFiscal::IncluiRelatorio(int i)
{
    const QString imposto = medCdImposto->Text();
    const QString relatorio = stlCodRel->at(i);
    if (cdsRelatImpos->Locate(QStringLiteral("CDIMPOSTO;CDRELATORIO"), {imposto, relatorio}, loCaseInsensitive))
        return;  // already chosen
    cdsRelatImpos->Insert();
    cdsRelatImpos->FieldByName(QStringLiteral("CDIMPOSTO"))->SetAsString(imposto);
    TField* codigo = cdsRelatImpos->FieldByName(QStringLiteral("CDRELATORIO"));  // kept by every reload
    codigo->SetAsString(relatorio);
    cdsRelatImpos->Post();  // sends the insertion; a refusal stops here, lists unchanged
    lsbEscolhidos->Add(lsbExistentes->Items(i));
    lsbCodigo.append(codigo->AsString());
}

void TfrmParamFiscal::MontaLista(TListBox* origem, int modo)
{
    switch (modo) {
    case 1: {
        origem->BeginUpdate();
        try {
            origem->SetItemIndex(0);
            for (int i = 0; i < origem->Count(); ++i)
                if (origem->Selected(i)) IncluiRelatorio(i);
        } catch (...) {
            origem->EndUpdate();
            throw;
        }
        origem->EndUpdate();
        break;
    }
    case 2:
        for (int i = 0; i < origem->Count(); ++i) IncluiRelatorio(i);
        break;
    case 3:
        // One run; an entry that moves up into a removed entry's place waits for the next
        // run (sbtSelectEsqClick runs as many as there were selected entries).
        lsbEscolhidos->SetItemIndex(0);
        for (int i = 0; i < lsbEscolhidos->Count(); ++i) {
            if (!lsbEscolhidos->Selected(i)) continue;
            if (cdsRelatImpos->Active() && !cdsRelatImpos->IsEmpty() &&
                cdsRelatImpos->Locate(QStringLiteral("CDRELATORIO"), {lsbCodigo.at(i)}, loCaseInsensitive))
                cdsRelatImpos->Delete();  // sends the deletion; a refusal keeps the entry
            lsbEscolhidos->Delete(i);
            lsbCodigo.removeAt(i);
        }
        break;
    case 4:
        CarregaDoServidor(cdsRelatImpos, QStringLiteral("GetDelRelatImpos"), {medCdImposto->Text()});
        lsbCodigo.clear();
        lsbEscolhidos->Clear();
        break;
    default:
        break;
    }
}

void TfrmParamFiscal::Habilita()
{
    const bool disponiveis = lsbExistentes->Count() > 0;
    const bool escolhidos = lsbEscolhidos->Count() > 0;
    sbtSelecDir->SetEnabled(disponiveis);
    sbtTodosDir->SetEnabled(disponiveis);
    sbtSelectEsq->SetEnabled(escolhidos);
    sbtTodosEsq->SetEnabled(escolhidos);
}

void TfrmParamFiscal::sbtSelecDirClick(QObject*)
{
    MontaLista(lsbExistentes, 1);
    Habilita();
}

void TfrmParamFiscal::sbtTodosDirClick(QObject*)
{
    MontaLista(lsbExistentes, 2);
    Habilita();
}

void TfrmParamFiscal::sbtSelectEsqClick(QObject*)
{
    const int selecionados = lsbEscolhidos->SelCount();
    for (int vez = 0; vez < selecionados; ++vez) MontaLista(lsbExistentes, 3);
    Habilita();
}

void TfrmParamFiscal::sbtTodosEsqClick(QObject*)
{
    MontaLista(lsbExistentes, 4);
    Habilita();
}

// A double-click stands for its arrow button, and like the button it does nothing until a
// tax check has succeeded (the check that runs as the click enters the list may have failed).
void TfrmParamFiscal::lsbExistentesDblClick(QObject* Sender)
{
    if (sbtSelecDir->Enabled()) sbtSelecDirClick(Sender);
}

void TfrmParamFiscal::lsbEscolhidosDblClick(QObject* Sender)
{
    if (sbtSelectEsq->Enabled()) sbtSelectEsqClick(Sender);
}
