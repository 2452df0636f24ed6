#pragma once
// A code field of the fiscal record: a code of another table, typed as digits into a bound
// edit, checked against its look-up, its description shown beside it, with a search button.
// Each field of the screen is one value of this type (one table row in the page that shows
// it); one implementation in TfrmParamFiscal carries the rules they share.
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QLineEdit;
class TADOIBQuery;
class TBtnPesquisa;
class TClientDataSet;
class TDBEdit;
class TDataSource;

struct CodeField {
    TDBEdit* edit = nullptr;
    QString field;  // the code field of the fiscal record
    // Width of the stored code: the typed code is fitted to it (Ajusta) and written back
    // while editing, and the field's value is looked up. 0: looked up as typed, not written.
    int width = 0;
    QString requiredKey;  // the message for a blank code at confirm; none: blank is always accepted
    QString notFoundKey;  // the message for a code the look-up does not find

    // The look-up: a query of the host's database with its parameter, or a method of the
    // application server; `rows` holds what either found (the query itself, or the record
    // set the server's packets fill), and `list` shows it in the search.
    TADOIBQuery* query = nullptr;
    QString parameter;
    QString serverMethod;
    TClientDataSet* rows = nullptr;
    TDataSource* list = nullptr;
    QString codeColumn;
    QString descriptionColumn;

    // The description: a box beside the edit, filled by the checks and the search (and, when
    // bound to the look-up, kept on the row of the code while the list is open); or a field
    // of the record, stored with it and shown by its own bound box.
    QLineEdit* descriptionBox = nullptr;
    bool boxFollowsLookUp = false;
    QString descriptionField;
    // Columns of the found row written into the record while editing: (column, field).
    QList<std::pair<QString, QString>> copies;
    bool blankClearsCopies = false;  // a blank code empties those fields while editing

    // Leaving the edit checks the code only while the record is being edited.
    bool exitChecksOnlyWhileEditing = false;

    // The search button beside the edit: its title, its text for an empty list (none:
    // the button's own), and the display of the list's code column (none: as stored).
    TBtnPesquisa* button = nullptr;
    QString title;
    QString emptyList;
    std::function<QString()> codeDisplayFormat;
};
