#pragma once

// The application-wide font "Microsoft YaHei". On systems without it the
// family resolves to an installed CJK font.
void applyApplicationFont();
