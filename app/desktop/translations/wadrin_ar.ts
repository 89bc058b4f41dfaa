<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>wadrin::AuditWindow</name>
    <message>
        <source>Date:</source>
        <translation>التاريخ:</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>الملاحظات</translation>
    </message>
    <message>
        <source>Room</source>
        <translation>الغرفة</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>الملاحظة</translation>
    </message>
    <message>
        <source>Only rooms with findings</source>
        <translation>الغرف ذات الملاحظات فقط</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Save as CSV...</source>
        <translation>حفظ بصيغة CSV...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>طباعة...</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>حفظ بصيغة PDF...</translation>
    </message>
    <message>
        <source>Tonight's charges</source>
        <translation>إيجار الليلة</translation>
    </message>
    <message>
        <source>Posting report</source>
        <translation>تقرير الترحيل</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>جاري القراءة...</translation>
    </message>
    <message>
        <source>No findings</source>
        <translation>لا توجد ملاحظات</translation>
    </message>
    <message>
        <source>Totals: %1</source>
        <translation>المجاميع: %1</translation>
    </message>
    <message>
        <source>Read at %1</source>
        <translation>قرئت في %1</translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>حفظ بصيغة CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>ملفات CSV (*.csv)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>تعذرت كتابة %1</translation>
    </message>
    <message>
        <source>Save as PDF</source>
        <translation>حفظ بصيغة PDF</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>ملفات PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>المجاميع</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>صفحة %1 من %2</translation>
    </message>
    <message>
        <source>Persons</source>
        <translation>الأشخاص</translation>
    </message>
    <message>
        <source>Charged</source>
        <translation>مرحّل</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>السبب</translation>
    </message>
    <message>
        <source>Base price</source>
        <translation>السعر الأساسي</translation>
    </message>
    <message>
        <source>Price from</source>
        <translation>مصدر السعر</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>المبلغ</translation>
    </message>
    <message>
        <source>Flag</source>
        <translation>العلامة</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>ملاحظة</translation>
    </message>
    <message>
        <source>Invoice lines</source>
        <translation>سطور الفاتورة</translation>
    </message>
    <message>
        <source>Invoice amount</source>
        <translation>مبلغ الفاتورة</translation>
    </message>
    <message>
        <source>Ledger lines</source>
        <translation>سطور الأستاذ</translation>
    </message>
    <message>
        <source>Ledger amount</source>
        <translation>مبلغ الأستاذ</translation>
    </message>
    <message>
        <source>Charged now</source>
        <translation>مرحّل الآن</translation>
    </message>
    <message>
        <source>Persons now</source>
        <translation>الأشخاص الآن</translation>
    </message>
    <message>
        <source>Price from now</source>
        <translation>مصدر السعر الآن</translation>
    </message>
    <message>
        <source>Amount now</source>
        <translation>المبلغ الآن</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>الفرق</translation>
    </message>
</context>
<context>
    <name>wadrin::PosterWindow</name>
    <message>
        <source>Tonight's charges</source>
        <translation>إيجار الليلة</translation>
    </message>
    <message>
        <source>Posting report</source>
        <translation>تقرير الترحيل</translation>
    </message>
</context>
</TS>
