/* Send entries with the calling convention of the method they reach: they
   keep every argument register, look the implementation up, then jump to
   it, so a caller casts them to the method's own type. A nil receiver
   answers zero in the integer and floating-point result registers. */

        .text

/* Saves the argument registers around a call of the C function in \fn;
   on return r11 holds the implementation. */
.macro LOOKUP fn
        push    %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_offset %rbp, -16
        mov     %rsp, %rbp
        .cfi_def_cfa_register %rbp
        sub     $0xd0, %rsp
        mov     %rdi, 0x00(%rsp)
        mov     %rsi, 0x08(%rsp)
        mov     %rdx, 0x10(%rsp)
        mov     %rcx, 0x18(%rsp)
        mov     %r8,  0x20(%rsp)
        mov     %r9,  0x28(%rsp)
        mov     %rax, 0x30(%rsp)
        movdqu  %xmm0, 0x40(%rsp)
        movdqu  %xmm1, 0x50(%rsp)
        movdqu  %xmm2, 0x60(%rsp)
        movdqu  %xmm3, 0x70(%rsp)
        movdqu  %xmm4, 0x80(%rsp)
        movdqu  %xmm5, 0x90(%rsp)
        movdqu  %xmm6, 0xa0(%rsp)
        movdqu  %xmm7, 0xb0(%rsp)
        call    \fn@PLT
        mov     %rax, %r11
        mov     0x00(%rsp), %rdi
        mov     0x08(%rsp), %rsi
        mov     0x10(%rsp), %rdx
        mov     0x18(%rsp), %rcx
        mov     0x20(%rsp), %r8
        mov     0x28(%rsp), %r9
        mov     0x30(%rsp), %rax
        movdqu  0x40(%rsp), %xmm0
        movdqu  0x50(%rsp), %xmm1
        movdqu  0x60(%rsp), %xmm2
        movdqu  0x70(%rsp), %xmm3
        movdqu  0x80(%rsp), %xmm4
        movdqu  0x90(%rsp), %xmm5
        movdqu  0xa0(%rsp), %xmm6
        movdqu  0xb0(%rsp), %xmm7
        leave
        .cfi_def_cfa %rsp, 8
        .cfi_restore %rbp
.endm

        .globl  obrt_msgSend
        .type   obrt_msgSend, @function
obrt_msgSend:
        .cfi_startproc
        test    %rdi, %rdi
        jz      1f
        LOOKUP  obrt_msgLookup
        jmp     *%r11
1:      xor     %eax, %eax
        xor     %edx, %edx
        pxor    %xmm0, %xmm0
        pxor    %xmm1, %xmm1
        ret
        .cfi_endproc
        .size   obrt_msgSend, .-obrt_msgSend

/* (obrt_super*, selector, ...): the receiver replaces the record pointer. */
        .globl  obrt_msgSendSuper
        .type   obrt_msgSendSuper, @function
obrt_msgSendSuper:
        .cfi_startproc
        test    %rdi, %rdi
        jz      1f
        cmpq    $0, (%rdi)
        jz      1f
        LOOKUP  obrt_msgLookupSuper
        mov     (%rdi), %rdi
        jmp     *%r11
1:      xor     %eax, %eax
        xor     %edx, %edx
        pxor    %xmm0, %xmm0
        pxor    %xmm1, %xmm1
        ret
        .cfi_endproc
        .size   obrt_msgSendSuper, .-obrt_msgSendSuper

/* (result, receiver, selector, ...) for results returned through memory. */
        .globl  obrt_msgSend_stret
        .type   obrt_msgSend_stret, @function
obrt_msgSend_stret:
        .cfi_startproc
        test    %rsi, %rsi
        jz      1f
        LOOKUP  _obrt_stretLookup
        jmp     *%r11
1:      mov     %rdi, %rax
        ret
        .cfi_endproc
        .size   obrt_msgSend_stret, .-obrt_msgSend_stret

/* What look-ups give for unimplemented selectors, callable with the
   method's own type. The entry keeps every argument register in a block on
   its stack (laid out as obrt_forward_registers in obrt_forward_entry.cpp) and
   calls _obrt_forwardRegisters with the block, the address of the stack
   arguments and whether the hidden result pointer comes first; that builds
   the frame, forwards, and leaves the result registers in the block. The
   frame is described to the unwinder, so exceptions pass through. */
.macro FORWARD_ENTRY stret
        .cfi_startproc
        push    %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_offset %rbp, -16
        mov     %rsp, %rbp
        .cfi_def_cfa_register %rbp
        sub     $0xe0, %rsp
        mov     %rdi, 0x00(%rsp)
        mov     %rsi, 0x08(%rsp)
        mov     %rdx, 0x10(%rsp)
        mov     %rcx, 0x18(%rsp)
        mov     %r8,  0x20(%rsp)
        mov     %r9,  0x28(%rsp)
        movaps  %xmm0, 0x40(%rsp)
        movaps  %xmm1, 0x50(%rsp)
        movaps  %xmm2, 0x60(%rsp)
        movaps  %xmm3, 0x70(%rsp)
        movaps  %xmm4, 0x80(%rsp)
        movaps  %xmm5, 0x90(%rsp)
        movaps  %xmm6, 0xa0(%rsp)
        movaps  %xmm7, 0xb0(%rsp)
        mov     %rsp, %rdi
        lea     16(%rbp), %rsi
        mov     $\stret, %edx
        call    _obrt_forwardRegisters@PLT
        cmpq    $0, 0xc0(%rsp)
        je      1f
        fldt    0xd0(%rsp)
1:      mov     0x30(%rsp), %rax
        mov     0x38(%rsp), %rdx
        movaps  0x40(%rsp), %xmm0
        movaps  0x50(%rsp), %xmm1
        leave
        .cfi_def_cfa %rsp, 8
        .cfi_restore %rbp
        ret
        .cfi_endproc
.endm

        .globl  _obrt_msgForward
        .type   _obrt_msgForward, @function
_obrt_msgForward:
        FORWARD_ENTRY 0
        .size   _obrt_msgForward, .-_obrt_msgForward

/* The same entry for the convention (result, receiver, selector, ...):
   what obrt_msgSend_stret's look-up gives for unimplemented selectors. */
        .globl  _obrt_msgForward_stret
        .type   _obrt_msgForward_stret, @function
_obrt_msgForward_stret:
        FORWARD_ENTRY 1
        .size   _obrt_msgForward_stret, .-_obrt_msgForward_stret

        .section .note.GNU-stack,"",@progbits
