#include "exchange/declaration_templates.h"
