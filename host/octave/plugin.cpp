// The .oct file of one plug-in, compiled once for each with JAC_PLUGIN set to
// its name. <plug-in>_help.h holds its help text as jachelp[], made from the
// plug-in's help file: one text for both flavours.
#include "host/octave/native.h"

#define JAC_STRING(x) #x
#define JAC_HELPFILEOF(name) JAC_STRING(name##_help.h)
#define JAC_HELPFILE(name) JAC_HELPFILEOF(name)
#include JAC_HELPFILE(JAC_PLUGIN)

DEFUN_DLD(JAC_PLUGIN, args, , jachelp) { return callplugin(mexFunction, args); }
