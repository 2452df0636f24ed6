#include "platform/lib/standard_messages.h"

namespace {
struct Entry {
    const char* key;
    const char* text;
};

// Keys are matched without regard to case; texts are the user's language.
constexpr Entry kEntries[] = {
    {"Canc", "Deseja cancelar as alterações?"},
    {"Fech_Edicao", "Há alterações não confirmadas. Deseja confirmá-las antes de fechar?"},
    {"Excl", "Deseja excluir o registro selecionado?"},
    {"Excl_Vazio", "Não há registro para excluir."},
    {"Impr_Vazio", "Não há registros para imprimir."},
    {"Impr_Edicao", "Confirme ou cancele as alterações antes de imprimir."},
    {"Pesq_Edicao", "Confirme ou cancele as alterações antes de pesquisar."},
    {"Pesq_Vazio", "Não há registros para pesquisar."},
    {"Data_Inv", "\"%1\" não é uma data válida."},
    {"Titulo_Impr", "Listagem"},
};
}  // namespace

void FillStandardMessages(TMessages& catalogue)
{
    catalogue.Clear();
    for (const Entry& e : kEntries) catalogue.Add(QString::fromUtf8(e.key), QString::fromUtf8(e.text));
}

const TMessages& StandardMessages()
{
    static TMessages* catalogue = [] {
        auto* c = new TMessages;  // lives as long as the process; never parented to anything
        FillStandardMessages(*c);
        return c;
    }();
    return *catalogue;
}
