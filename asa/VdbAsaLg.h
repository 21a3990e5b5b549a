// The login component and its dialog.
#pragma once

#include "asa/VdbAsaLg.Login.h"
#include "asa/VdbAsaLg.LoginForm.h"
#include "asa/VdbAsaLg.Strings.h"
