#include "decision/make_file_jobs.h"

#include "evidence/make_file_queue.h"

namespace {

VolRecordTicket TicketOf(const VolRecordRef& ref) {
  VolRecordTicket t;
  t.nVolQueue = ref.nVolQueue;
  t.nVolIndex = ref.nVolIndex;
  t.nGeneration = ref.nGeneration;
  return t;
}

}  // namespace

// The records, their buffers and the job queue are the evidence file maker's: the port
// goes through its producer functions, so both sides share one reservation (with its
// generation) and one queue discipline.
void CBlockJobPort::AttachRecordBuffers(VolQueueInfo* vol, int queues) { AttachVolRecordBuffers(vol, queues); }

bool CBlockJobPort::ReserveRecord(VolQueueInfo* vol, int queues, int camera, int trigger_index, VolRecordRef* ref) {
  if (ref == nullptr || trigger_index < 0) return false;
  VolRecordTicket ticket;
  if (!ReserveVolRecord(vol, queues, camera, trigger_index, &ticket)) return false;
  *ref = VolRecordRef{ticket.nVolQueue, ticket.nVolIndex, ticket.nGeneration};
  return true;
}

VolInfo* CBlockJobPort::RecordOf(VolQueueInfo* vol, int queues, const VolRecordRef& ref) {
  return VolRecordOf(vol, queues, TicketOf(ref));
}

BYTE* CBlockJobPort::CarJpeg(const VolInfo& record) { return VolCarJpeg(record); }

BYTE* CBlockJobPort::PlateJpeg(const VolInfo& record) { return VolPlateJpeg(record); }

bool CBlockJobPort::PushJob(PrepareQueueInfo* queue, VolQueueInfo* vol, int queues, const DecisionJob& job,
                            CFileManage* log) {
  MakeFileRequest request;
  request.byMakeKind = job.byMakeKind;
  request.record = TicketOf(job.record);
  request.cReason = job.cReason;
  request.dwJobParam2 = job.dwJobParam2;
  return PushMakeFileJob(queue, vol, queues, request, log);
}

CDecisionJobPort& DefaultDecisionJobs() {
  static CBlockJobPort* port = new CBlockJobPort;
  return *port;
}
