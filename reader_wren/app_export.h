/*
 * Exports marked symbols while the app library is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(WRENLY_APP_BUILDING)
#define WRENLY_APP_EXPORT Q_DECL_EXPORT
#else
#define WRENLY_APP_EXPORT Q_DECL_IMPORT
#endif
