#pragma once

class TDataModule1;
class TProjectFrame;

// Writes the edited grids of a month sheet back to OPERATION as one unit:
// for each grid whose changed flag is set, the stored entries of that kind,
// project, month and year are replaced by the grid rows that hold an
// amount; an amount that is no number refuses the save with a message
// naming the grid, the row and the text. On success the flags clear and everything is committed; on any
// failure nothing of the sheet is stored, the flags stay set, the rest of
// the shared transaction is kept, and the error is thrown.
void saveMonthSheet(TDataModule1& dm, TProjectFrame& frame, int monthId, int projectId, int yearId);
