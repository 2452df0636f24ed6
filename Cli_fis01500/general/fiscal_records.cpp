// The fiscal parameter record: the values a new row starts with, and the wiring of the
// page's controls and of the record's events to their handlers.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/guard.h"

#include <exception>

void TfrmParamFiscal::cdsParamFiscalNewRecord(TClientDataSet& DataSet)
{
    auto set = [&DataSet](const char* field, const char* value) {
        DataSet.FieldByName(QString::fromLatin1(field))->SetAsString(QString::fromLatin1(value));
    };
    set("CDPARFISCAL", "1");
    for (const char* flag : {"IDCONSINSESTA", "IDGERDECMPBLOQ", "IDUTDIRVIRTUAL", "IDGERCONPAGGUIA", "IDNFFORAPERAPU",
                             "IDBLOQNFPENDE", "IDBLOQNFSEMINCID", "IDGERAMRNUMREDZ", "IDREPPARAMPML",
                             "IDGERAJUSAUTSPED", "IDGERAJAUTSPEDDB"})
        set(flag, "N");
    set("IDDEVOLNCUMUSPED", "A");
    set("CDAJUSTE", "05");
    set("CDAJUSTEDEB", "05");
    set("IDTPCREDANTCONT", "A");
    for (const char* flag : {"IDUTCREDDIFER", "IDREDUZBCICMS", "IDGERANFESTDD"}) set(flag, "N");
}

void TfrmParamFiscal::LigaEventosParamGeral()
{
    // Record-set events run inside Insert/Post, whose caller sees their abandon.
    cdsParamFiscal->OnNewRecord = [this](TClientDataSet& d) { cdsParamFiscalNewRecord(d); };
    cdsParamFiscal->BeforePost = [this](TClientDataSet& d) { cdsParamFiscalBeforePost(d); };

    dbePictCFis->OnExit = [this](QObject* s) { dbePictCFisExit(s); };

    // Leaving the directory checks the tax again; a failure moves the focus to the tax
    // edit and leaves it there, so the directory edit does not take it back.
    dbeDiretorio->OnExit = [this](QObject* s) {
        try {
            dbeCdImpostoExit(s);
        } catch (...) {
            HandleGuardedException(std::current_exception());
        }
    };

    btpDiretorio->OnClick = [this](QObject* s) { btpDiretorioClick(s); };
    dckUtDirVirtual->OnClick = [this](QObject* s) { dckUtDirVirtualClick(s); };
}
