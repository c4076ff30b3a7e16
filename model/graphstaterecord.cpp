/*
 * Writes and reads a graph's state as a flat sequence without field tags, so Save and Read must
 * keep the same order and the same types. The trace list comes first, behind its count, and the
 * active trace travels beside the struct in its own argument.
 */
#include "model/graphstaterecord.h"

#include "core/crcfile.h"
#include "model/recordio.h"

void GraphStateRecord::Save(CCrcFile& file, const std::vector<int>& traces, int activeTrace,
                            const GraphStateRecord& r)
{
    file.WriteInt(int32_t(traces.size()));
    for (int t : traces)
        file.WriteInt(t);
    // activeTrace goes between channel and divisions; moving an entry here shifts every later
    // value that Read expects.
    for (int v : {r.bandHeight, r.dragMode, int(r.paintedDisplayType), r.parameterCode, r.formatIndex, r.channel,
                  activeTrace, int(r.divisions)})
        file.WriteInt(v);
    file.WriteDouble(r.refValue);
    file.WriteDouble(r.scalePerDiv);
    file.WriteDouble(r.secondScale);
    file.WriteInt(r.refPosition);
    file.WriteDouble(r.horizontalStep);
    file.WriteDouble(r.verticalStep);
    file.WriteBool(r.dragging);
    file.WriteInt(r.gateHandle);
    file.WriteInt(r.rangeLine);
    file.WriteBool(r.hover);
    file.WriteInt(r.paintedTrace);
    file.WriteInt(r.reserved);
    file.WriteInt(r.markerFontSize);
    file.WriteBool(r.annotationSelected);
}

bool GraphStateRecord::Read(CCrcFile& file, int maxTraces, std::vector<int>& traces, int& activeTrace,
                            GraphStateRecord& r)
{
    int n = 0;
    // A rejected count returns before traces, activeTrace or r are touched.
    if (!recordio::ReadCount(file, maxTraces, 4, n))
        return false;
    traces.assign(size_t(n), 0);
    for (int& t : traces)
        t = file.ReadInt();
    r.bandHeight = file.ReadInt();
    r.dragMode = file.ReadInt();
    // An unlisted code is kept as it is; IsChartDisplay treats it as rectangular.
    r.paintedDisplayType = DisplayType(file.ReadInt());
    for (int* v : {&r.parameterCode, &r.formatIndex, &r.channel, &activeTrace})
        *v = file.ReadInt();
    r.divisions = unsigned(file.ReadInt());
    r.refValue = file.ReadDouble();
    r.scalePerDiv = file.ReadDouble();
    r.secondScale = file.ReadDouble();
    r.refPosition = file.ReadInt();
    r.horizontalStep = file.ReadDouble();
    r.verticalStep = file.ReadDouble();
    r.dragging = file.ReadBool();
    r.gateHandle = file.ReadInt();
    r.rangeLine = file.ReadInt();
    r.hover = file.ReadBool();
    r.paintedTrace = file.ReadInt();
    r.reserved = file.ReadInt();
    r.markerFontSize = file.ReadInt();
    r.annotationSelected = file.ReadBool();
    // One check covers all the reads above, so on false the outputs may already be overwritten and
    // must not be used.
    return !file.IsReadPastEnd();
}
