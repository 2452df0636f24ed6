/*
 * Creates record sets and data sources as named objects handed to an owner, which the caller must
 * not delete separately.
 */
#include "components.h"

#include "platform/data/client_data_set.h"

TClientDataSet* newDataSet(QObject* owner, const char* name)
{
    auto* cds = new TClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    return cds;
}

TDataSource* newDataSource(QObject* owner, const char* name, TClientDataSet* dataSet, bool autoEdit)
{
    auto* dts = new TDataSource(owner);
    dts->setObjectName(QString::fromLatin1(name));
    // True leaves the source's own default untouched; false is applied before the record set is
    // attached.
    if (!autoEdit) dts->SetAutoEdit(false);
    dts->SetDataSet(dataSet);
    return dts;
}
