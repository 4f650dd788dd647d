// The two scrambled values of the login-server link, each as an encode/decode pair.
// Each UTF-16 unit is transformed on its own; no text character maps to U+0000, so the
// results can travel inside NUL lists.
#pragma once

#include <QString>

// The database connection string of the login reply.
QString ScrambleDsn(const QString &plain);
QString UnscrambleDsnText(const QString &scrambled);
// Restores the plain connection string in place.
void UnscrambleDsn(QString &text);

// The login credential: the server sends ScrambleCred of the check text.
QString ScrambleCred(const QString &check);
QString UnscrambleCred(const QString &cred);
