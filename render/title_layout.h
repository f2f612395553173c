// Where the title and the artist go on a frame: in its upper left, above the landscape and
// clear of the turning picture (above it, where the frame is tall enough, or beside it), in
// sizes that follow the frame's.
#pragma once

struct TitleLayout {
    bool fits = false;      // false: the frame is too small to hold readable text
    int left = 0, top = 0;  // the text's upper left corner
    int maxWidth = 0;       // the widest a line may be
    int maxHeight = 0;      // the tallest the two lines may be together
    int titleSize = 0;      // pixels to the em
    int artistSize = 0;
    int lineGap = 0;  // pixels between the two lines
};

// The layout on a width x height frame.
TitleLayout layoutTitle(int width, int height);

// The height two lines of these sizes take at most, with the gap between them.
int titleBlockHeight(int titleSize, int artistSize, int lineGap);
