// What the upgrade of version 2.1.1.0 needs of the construction-site rules.
#pragma once

#include <QString>
#include <functional>

// UpdateConsSiteText(id, text, table): rebuilds the site text of one detail row; 1 on success.
void KP_SetUpdateConsSiteText(std::function<int(const QString &id, const QString &text, const QString &table)> fn);
