#pragma once
// A page of a page control built from its Designer form: named, laid out from the form and
// captioned with the form's window title. The screen derives from each page's form, so the
// form's controls are the screen's members under their own names.
#include "platform/ui/page_control.h"

template <class Form>
TTabSheet* AddFormPage(TPageControl* pages, const QString& name, Form& form)
{
    TTabSheet* page = pages->AddPage(QString(), name);
    form.setupUi(page);
    page->SetCaption(page->windowTitle());
    return page;
}
