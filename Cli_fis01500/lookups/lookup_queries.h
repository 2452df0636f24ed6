#pragma once
// The look-up queries of the fiscal-parameters screen: product groups, payable types,
// operation types (entry types only) and ledger accounts, read straight from the database
// in the dialect of the host's connection. Each factory returns a closed query named after
// the screen member that holds it; its parent is the owner.
#include "platform/sql/adoib_query.h"

class TDataSource;

TADOIBQuery* createQryGrupo(QObject* owner);        // P_CDGRUPO      -> CDGRUPPROD, NMGRUPPROD
TADOIBQuery* createQryTipoCtPagar(QObject* owner);  // P_CDTPCTPAGAR  -> CDTPCTPAGAR, DSTPCTPAGAR
TADOIBQuery* createQryTpOperac(QObject* owner);     // P_CDTPOPER     -> CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP
TADOIBQuery* createQryTpOperAnt(QObject* owner);    // P_CDTIPOOPER   -> CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP
TADOIBQuery* createQryContCtbl(QObject* owner);     // P_CDCONTCTBL   -> CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL

// The data source of a look-up query (dtsGrupo, dtsTipoCtPagar, dtsTpOperac, dtsTpOperAnt,
// dtsContaCtbl), through which a search list shows the query and a description box its
// current row. It never starts an edit: the rows are read-only.
TDataSource* createLookupDataSource(TADOIBQuery* query, QObject* owner);
QString lookupDataSourceName(const QString& queryName);  // empty for an unknown query

// Names of the five queries, in the order above.
QStringList lookupQueryNames();
// Creates a query by name; nullptr for an unknown name.
TADOIBQuery* createLookupQuery(const QString& queryName, QObject* owner);
