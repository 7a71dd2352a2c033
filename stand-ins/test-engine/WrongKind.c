/* Built as a 32-bit library: a "pdfium.dll" that a 64-bit process cannot load. */
int PagoraWrongKind = 1;
